/*
 * Turns JSON documents into one string of tagged members and reads them back without building a
 * tree first. Append functions write the bytes for both Pack and DocumentBuilder, and PackedReader
 * walks them for DocumentView, for the builder's Remove and for the wholeness check. The leading
 * mark belongs to the stored string, not to the members, so readers are handed the bytes after it.
 * Values read as text are views into the bytes or the parsed document they came from, so that
 * storage must stay alive and unchanged while they are used.
 */
#include "platform/docdb/packed_form.h"

#include <cmath>
#include <cstring>
#include <exception>

#include <nlohmann/json.hpp>

#include "platform/docdb/document_builder.h"

namespace qelvar::platform::docdb {
namespace detail {
namespace {

// Seven bits go out at a time, lowest first, and the high bit says that more follow: 300 becomes
// 0xAC 0x02. Zero still takes one byte, so an empty key or text has a length to read.
void AppendVarint(std::string& out, std::uint64_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<char>((value & 0x7f) | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
}

// Copying the bits keeps the exact double, the sign of negative zero included, and avoids reading
// it through a pointer of another type.
std::uint64_t BitsOf(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

}  // namespace

// Well-formed UTF-8 as Unicode defines it: no overlong forms, no surrogates, nothing
// above U+10FFFF. The JSON text form refused the same texts.
bool IsValidUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  // The end is tested before the byte is read, and the calls below run left to right, so a
  // sequence cut off by the end of the text fails without a read past it.
  auto continuation = [&](const unsigned char* at, unsigned char low = 0x80, unsigned char high = 0xbf) {
    return at < end && *at >= low && *at <= high;
  };
  while (p < end) {
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
    } else if (c >= 0xc2 && c <= 0xdf) {
      // Leads 0xc0 and 0xc1 never get here: they could only spell ASCII in two bytes, and fall
      // through to the refusal at the end.
      if (!continuation(p + 1)) return false;
      p += 2;
    } else if (c >= 0xe0 && c <= 0xef) {
      // Only the second byte needs a tighter range. After 0xe0 a value under 0xa0 would be
      // overlong; after 0xed one above 0x9f would be a surrogate, as ED A0 80 is U+D800.
      const unsigned char low = c == 0xe0 ? 0xa0 : 0x80, high = c == 0xed ? 0x9f : 0xbf;
      if (!continuation(p + 1, low, high) || !continuation(p + 2)) return false;
      p += 3;
    } else if (c >= 0xf0 && c <= 0xf4) {
      // After 0xf0 a second byte under 0x90 would be overlong, and after 0xf4 one above 0x8f would
      // pass U+10FFFF.
      const unsigned char low = c == 0xf0 ? 0x90 : 0x80, high = c == 0xf4 ? 0x8f : 0xbf;
      if (!continuation(p + 1, low, high) || !continuation(p + 2) || !continuation(p + 3)) return false;
      p += 4;
    } else {
      return false;
    }
  }
  return true;
}

void AppendKey(std::string& out, std::string_view key) {
  AppendVarint(out, key.size());
  out.append(key);
}

void AppendText(std::string& out, char tag, std::string_view text) {
  out.push_back(tag);
  AppendVarint(out, text.size());
  out.append(text);
}

// Shifting, rather than copying memory, gives the same little-endian bytes on every machine: 1 is
// written as 01 followed by seven zero bytes.
void AppendFixed(std::string& out, char tag, std::uint64_t bits) {
  out.push_back(tag);
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xff));
}

// Writes a tag and payload only, so the caller must have written the key just before. On false
// nothing is added here, which leaves that key without a value in the output.
bool AppendJsonValue(std::string& out, const Document& value) {
  switch (value.type()) {
    case Document::value_t::null:
      out.push_back('n');
      return true;
    case Document::value_t::boolean:
      out.push_back(value.get<bool>() ? 't' : 'f');
      return true;
    case Document::value_t::number_integer:
      AppendFixed(out, 'i', static_cast<std::uint64_t>(value.get<std::int64_t>()));
      return true;
    case Document::value_t::number_unsigned:
      AppendFixed(out, 'u', value.get<std::uint64_t>());
      return true;
    case Document::value_t::number_float: {
      // The JSON text form wrote NaN and the infinities as null.
      const double real = value.get<double>();
      if (!std::isfinite(real)) {
        out.push_back('n');
      } else {
        AppendFixed(out, 'd', BitsOf(real));
      }
      return true;
    }
    case Document::value_t::string: {
      const auto& text = value.get_ref<const std::string&>();
      if (!IsValidUtf8(text)) return false;
      AppendText(out, 's', text);
      return true;
    }
    default:
      try {
        // Arrays and objects come here. dump() throws on text that is not UTF-8, and it runs
        // before AppendText, so a failure leaves no stray tag behind.
        AppendText(out, 'j', value.dump());
      } catch (const std::exception&) {
        return false;
      }
      return true;
  }
}

// On false the output holds a partial document and must not be stored.
bool Pack(const Document& object, std::string* out) {
  out->clear();
  out->push_back(kPackedMark);
  for (const auto& [key, value] : object.items()) {
    if (!IsValidUtf8(key)) return false;
    AppendKey(*out, key);
    if (!AppendJsonValue(*out, value)) return false;
  }
  return true;
}

// Reads what AppendVarint wrote. A false return does not mark the damage itself; Next does that
// through Fail.
bool PackedReader::Length(std::size_t* length) {
  std::uint64_t n = 0;
  for (int shift = 0; shift < 64 && at_ < all_.size(); shift += 7) {
    const auto byte = static_cast<unsigned char>(all_[at_++]);
    n |= std::uint64_t{byte & 0x7fu} << shift;
    if ((byte & 0x80) == 0) {
      // Comparing with the bytes left, not adding to the position, cannot overflow on a huge
      // length, and makes the caller's substr and advance stay inside the data.
      if (n > all_.size() - at_) return false;
      *length = static_cast<std::size_t>(n);
      return true;
    }
  }
  return false;
}

// Running out exactly between two members is the normal end and leaves Damaged() false; running
// out inside one is damage. After a failure the position may be in the middle of a member, so
// callers stop at the first false.
bool PackedReader::Next(Member* member) {
  if (at_ >= all_.size()) return false;
  std::size_t size = 0;
  if (!Length(&size)) return Fail();
  member->key = all_.substr(at_, size);
  at_ += size;
  if (at_ >= all_.size()) return Fail();
  member->tag = all_[at_++];
  switch (member->tag) {
    case 'n':
    case 'f':
    case 't':
      member->payload = {};
      return true;
    case 'i':
    case 'u':
    case 'd':
      size = 8;
      if (all_.size() - at_ < size) return Fail();
      break;
    case 's':
    case 'j':
      if (!Length(&size)) return Fail();
      break;
    default:
      return Fail();
  }
  member->payload = all_.substr(at_, size);
  at_ += size;
  return true;
}

StoredValue PackedReader::Decode(const Member& member) {
  auto bits = [&] {
    std::uint64_t n = 0;
    for (std::size_t i = 0; i < 8; ++i)
      n |= std::uint64_t{static_cast<unsigned char>(member.payload[i])} << (8 * i);
    return n;
  };
  StoredValue value;
  switch (member.tag) {
    case 'f':
    case 't':
      value.type = ValueType::Bool;
      value.flag = member.tag == 't';
      break;
    case 'i':
      value.type = ValueType::Int;
      value.int64 = static_cast<std::int64_t>(bits());
      break;
    case 'u':
      value.type = ValueType::UInt;
      value.uint64 = bits();
      break;
    case 'd': {
      value.type = ValueType::Double;
      const std::uint64_t n = bits();
      std::memcpy(&value.real, &n, sizeof n);
      break;
    }
    case 's':
      value.type = ValueType::Text;
      value.text = member.payload;
      break;
    case 'j':
      value.type = ValueType::Nested;
      break;
    default:
      break;
  }
  return value;
}

// Checks lengths and tags, not whether texts are UTF-8 or nested JSON parses. No members at all
// counts as whole.
bool IsWholePacked(std::string_view members) {
  PackedReader reader(members);
  PackedReader::Member member;
  while (reader.Next(&member)) {
  }
  return !reader.Damaged();
}

}  // namespace detail

// --- DocumentView -------------------------------------------------------------

DocumentView DocumentView::Of(const Document& document) {
  return DocumentViewAccess::Parsed(document);
}

// The packed form has no index, so each call scans from the first member and stops at the match. A
// null field gives a value, an absent one gives nullopt.
std::optional<StoredValue> DocumentView::Get(std::string_view field) const {
  if (parsed_ == nullptr) {
    detail::PackedReader reader(packed_);
    detail::PackedReader::Member member;
    while (reader.Next(&member)) {
      if (member.key == field) return detail::PackedReader::Decode(member);
    }
    return std::nullopt;
  }
  auto it = parsed_->find(field);
  if (it == parsed_->end()) return std::nullopt;
  StoredValue value;
  switch (it->type()) {
    case Document::value_t::null:
      break;
    case Document::value_t::boolean:
      value.type = ValueType::Bool;
      value.flag = it->get<bool>();
      break;
    case Document::value_t::number_integer:
      value.type = ValueType::Int;
      value.int64 = it->get<std::int64_t>();
      break;
    case Document::value_t::number_unsigned:
      value.type = ValueType::UInt;
      value.uint64 = it->get<std::uint64_t>();
      break;
    case Document::value_t::number_float:
      value.type = ValueType::Double;
      value.real = it->get<double>();
      break;
    case Document::value_t::string:
      value.type = ValueType::Text;
      value.text = it->get_ref<const std::string&>();
      break;
    default:
      value.type = ValueType::Nested;
      break;
  }
  return value;
}

// Throws nlohmann::json::parse_error when a nested value is damaged.
Document DocumentView::ToDocument() const {
  if (parsed_ != nullptr) return *parsed_;
  Document document = Document::object();
  detail::PackedReader reader(packed_);
  detail::PackedReader::Member stored;
  while (reader.Next(&stored)) {
    const StoredValue value = detail::PackedReader::Decode(stored);
    // Indexing creates the member as null, which is why the Null case below has nothing to assign.
    Document& member = document[std::string(stored.key)];
    switch (value.type) {
      case ValueType::Null:
        break;
      case ValueType::Bool:
        member = value.flag;
        break;
      case ValueType::Int:
        member = value.int64;
        break;
      case ValueType::UInt:
        member = value.uint64;
        break;
      case ValueType::Double:
        member = value.real;
        break;
      case ValueType::Text:
        member = std::string(value.text);
        break;
      case ValueType::Nested:
        member = Document::parse(stored.payload);
        break;
    }
  }
  return document;
}

// --- DocumentBuilder ----------------------------------------------------------

DocumentBuilder::DocumentBuilder() : bytes_(1, detail::kPackedMark) {}

DocumentView DocumentBuilder::View() const {
  return DocumentViewAccess::Packed(std::string_view(bytes_).substr(1));
}

// Packed members are copied as they stand, without being walked or checked; a parsed document is
// encoded member by member.
DocumentBuilder DocumentBuilder::From(const DocumentView& stored) {
  DocumentBuilder built;
  if (stored.parsed_ == nullptr) {
    built.bytes_.append(stored.packed_);
    return built;
  }
  for (const auto& [key, value] : stored.parsed_->items()) {
    built.Begin(key);
    if (!detail::AppendJsonValue(built.bytes_, value)) built.invalid_ = true;
  }
  return built;
}

// Starts a member that the caller must finish at once with one tag and payload. Removing the old
// one first keeps names unique, and a field set again moves to the end. The name must not be a
// view into this builder's own bytes, which shift here.
void DocumentBuilder::Begin(std::string_view field) {
  Remove(field);
  if (!detail::IsValidUtf8(field)) invalid_ = true;
  detail::AppendKey(bytes_, field);
}

DocumentBuilder& DocumentBuilder::Remove(std::string_view field) {
  const std::string_view members = std::string_view(bytes_).substr(1);
  detail::PackedReader reader(members);
  detail::PackedReader::Member member;
  for (std::size_t start = 0; reader.Next(&member); start = reader.Offset()) {
    if (member.key == field) {
      // Offsets count from after the mark, hence the 1. With "a" null (three bytes) before "b"
      // true, removing "b" has start 3 and Offset() 6, so three bytes go from index 4. The loop
      // must end here, since erasing moves the bytes its reader looks at.
      bytes_.erase(1 + start, reader.Offset() - start);
      break;
    }
  }
  return *this;
}

DocumentBuilder& DocumentBuilder::Text(std::string_view field, std::string_view value) {
  Begin(field);
  // Bad text is still appended, so the members stay walkable; the flag alone records the failure,
  // and nothing here clears it.
  if (!detail::IsValidUtf8(value)) invalid_ = true;
  detail::AppendText(bytes_, 's', value);
  return *this;
}

DocumentBuilder& DocumentBuilder::Int(std::string_view field, std::int64_t value) {
  Begin(field);
  detail::AppendFixed(bytes_, 'i', static_cast<std::uint64_t>(value));
  return *this;
}

DocumentBuilder& DocumentBuilder::UInt(std::string_view field, std::uint64_t value) {
  Begin(field);
  detail::AppendFixed(bytes_, 'u', value);
  return *this;
}

DocumentBuilder& DocumentBuilder::Bool(std::string_view field, bool value) {
  Begin(field);
  bytes_.push_back(value ? 't' : 'f');
  return *this;
}

DocumentBuilder& DocumentBuilder::Null(std::string_view field) {
  Begin(field);
  bytes_.push_back('n');
  return *this;
}

}  // namespace qelvar::platform::docdb
