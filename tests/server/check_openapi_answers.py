#!/usr/bin/env python3
"""Checks every answer the server tests recorded against docs/openapi.yaml:
the path and method are documented (else the answer is the documented 404),
the status is one of the operation's, the content type is the response's, the
JSON body fits its schema, and every answer carries X-Request-Id."""

import glob
import json
import os
import sys

import jsonschema
import yaml


def escape(token):
    return token.replace("~", "~0").replace("/", "~1")


def resolve(doc, node, pointer):
    """Follows a $ref of a response object; gives the node and its JSON pointer."""
    while isinstance(node, dict) and "$ref" in node and len(node) == 1:
        pointer = node["$ref"]
        node = doc
        for part in pointer.lstrip("#/").split("/"):
            node = node[part.replace("~1", "/").replace("~0", "~")]
    return node, pointer


def main():
    doc_path, answers_dir = sys.argv[1], sys.argv[2]
    with open(doc_path, encoding="utf-8") as f:
        doc = yaml.safe_load(f)
    for schema in doc["components"]["schemas"].values():
        jsonschema.Draft202012Validator.check_schema(schema)
    failures, checked = [], 0
    files = sorted(glob.glob(os.path.join(answers_dir, "*.jsonl")))
    for name in files:
        with open(name, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                answer = json.loads(line)
                where = f"{os.path.basename(name)}:{number} {answer['method']} {answer['path']} {answer['status']}"
                problem = check(doc, answer)
                checked += 1
                if problem:
                    failures.append(f"{where}: {problem}")
    for failure in failures[:50]:
        print(failure)
    if checked == 0:
        print("no recorded answers in", answers_dir)
        return 1
    print(f"{checked} answers checked against {os.path.basename(doc_path)}: {len(failures)} do not fit")
    print(f"{checked - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


def check(doc, answer):
    if not answer.get("requestId"):
        return "no X-Request-Id"
    method, path, status = answer["method"].lower(), answer["path"], str(answer["status"])
    if not method:
        # Raw bytes that were no HTTP request of any path: the refusals of the server itself.
        refusals = {"400": "Malformed", "413": "TooLarge"}
        if status not in refusals:
            return "a broken request answered other than 400 or 413"
        response, pointer = resolve(doc, {"$ref": f"#/components/responses/{refusals[status]}"}, "")
        return check_body(doc, answer, response, pointer)
    item = doc["paths"].get(path)
    operation = item.get(method) if item else None
    if operation is None:
        if status != "404":
            return "an undocumented path or method answered other than 404"
        response, pointer = resolve(doc, {"$ref": "#/components/responses/NotFound"}, "")
    else:
        base = f"#/paths/{escape(path)}/{method}/responses"
        if status not in operation["responses"]:
            return f"status {status} is not documented for this operation"
        response, pointer = resolve(doc, operation["responses"][status], f"{base}/{status}")
    return check_body(doc, answer, response, pointer)


def check_body(doc, answer, response, pointer):
    content_type = answer["contentType"].split(";")[0].strip()
    content = response.get("content", {})
    if content_type not in content:
        return f"content type {content_type!r} is not documented (has {sorted(content)})"
    if content_type != "application/json":
        return None
    try:
        body = json.loads(answer["body"])
    except json.JSONDecodeError as e:
        return f"the body is not JSON: {e}"
    schema = dict(doc)
    schema["$ref"] = f"{pointer}/content/{escape(content_type)}/schema"
    errors = sorted(jsonschema.Draft202012Validator(schema).iter_errors(body), key=lambda e: e.path)
    if errors:
        return "; ".join(e.message[:300] for e in errors[:2])
    return None


if __name__ == "__main__":
    sys.exit(main())
