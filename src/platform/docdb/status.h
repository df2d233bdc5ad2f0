#pragma once

#include <string>
#include <utility>

namespace qelvar::platform::docdb {

enum class ErrorCode {
  None,
  NotOpen,            // the handle was never opened
  OpenFailed,         // the file cannot be opened or is not a document store
  InvalidArgument,    // a bad collection or field name, or a malformed condition
  InvalidDocument,    // not an object, no text "Id", or text that is not UTF-8
  DuplicateId,        // insert of an Id that is already stored
  NestedTransaction,  // a write started inside an open transaction on the same thread
  Storage,            // the file could not be read or written
  Aborted,            // the caller's transaction body failed or threw
};

// The outcome of a store call; failures never leave the module as exceptions.
struct Status {
  ErrorCode code = ErrorCode::None;
  std::string message;

  bool ok() const noexcept { return code == ErrorCode::None; }
  explicit operator bool() const noexcept { return ok(); }

  static Status Ok() { return {}; }
  static Status Fail(ErrorCode code, std::string message) { return {code, std::move(message)}; }
  // What a transaction body returns to roll back without a store fault.
  static Status Abort(std::string message) { return {ErrorCode::Aborted, std::move(message)}; }
};

template <class T>
struct Result {
  T value{};
  Status status;

  bool ok() const noexcept { return status.ok(); }
  explicit operator bool() const noexcept { return ok(); }
};

}  // namespace qelvar::platform::docdb
