#pragma once

// Inside the module only: the packed form in which documents are stored, read in
// place by DocumentView.
//
//   mark      one byte, 0x01 (a document of the older JSON text form starts with '{')
//   members   until the end, each: key length (varint), key, tag (one byte), payload
//     'n' null, 'f' false, 't' true: no payload
//     'i' int64, 'u' uint64, 'd' double: 8 bytes, little-endian
//     's' text, 'j' a nested array or object as JSON text: length (varint), bytes
//
// A member keeps the JSON type it was given, so a document reads back as it was
// written. Every text and key is UTF-8, as in the JSON text form.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/docdb/document.h"
#include "platform/docdb/document_view.h"

namespace qelvar::platform::docdb {

// Makes and opens views; the only way the module reaches their insides.
struct DocumentViewAccess {
  static DocumentView Packed(std::string_view members) {
    DocumentView view;
    view.packed_ = members;
    return view;
  }
  static DocumentView Parsed(const Document& document) {
    DocumentView view;
    view.parsed_ = &document;
    return view;
  }
};

namespace detail {

inline constexpr char kPackedMark = '\x01';

inline bool IsPacked(std::string_view stored) {
  return !stored.empty() && stored.front() == kPackedMark;
}

bool IsValidUtf8(std::string_view text);

void AppendKey(std::string& out, std::string_view key);
void AppendText(std::string& out, char tag, std::string_view text);
void AppendFixed(std::string& out, char tag, std::uint64_t bits);
// Any JSON value; false when a text in it is not UTF-8.
bool AppendJsonValue(std::string& out, const Document& value);

// The packed form of an object (mark included); false when a key or text is not UTF-8.
bool Pack(const Document& object, std::string* out);

// Walks the members of a packed document, decoding a value only when asked.
class PackedReader {
 public:
  struct Member {
    std::string_view key;
    char tag = 'n';
    std::string_view payload;  // the fixed 8 bytes, or the bytes of a text or nested value
  };

  explicit PackedReader(std::string_view members) : all_(members) {}

  // The next member; false at the end or when the bytes are damaged.
  bool Next(Member* member);
  bool Damaged() const { return damaged_; }
  // Bytes read so far.
  std::size_t Offset() const { return at_; }

  // The value of a member Next gave.
  static StoredValue Decode(const Member& member);

 private:
  bool Length(std::size_t* length);
  bool Fail() {
    damaged_ = true;
    return false;
  }

  std::string_view all_;
  std::size_t at_ = 0;
  bool damaged_ = false;
};

// True when the members can be walked to their end.
bool IsWholePacked(std::string_view members);

}  // namespace detail
}  // namespace qelvar::platform::docdb
