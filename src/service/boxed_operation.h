#pragma once
// Operations and results behind a pointer, so that a file making a call
// instantiates neither the variant of every operation nor the one of every
// result: that made each screen's and test's file a second slower to compile.
// Back ends, which visit them, include the variants' users as they need.

#include "service/operations.h"

namespace qelvar::service {

class BoxedOperation {
 public:
  // Made for every operation type of AnyOperation (boxed_operation.cpp).
  template <class Op>
  static BoxedOperation Of(Op operation);

  BoxedOperation(BoxedOperation&& other) noexcept : value_(other.value_) { other.value_ = nullptr; }
  BoxedOperation& operator=(BoxedOperation&& other) noexcept;
  BoxedOperation(const BoxedOperation&) = delete;
  BoxedOperation& operator=(const BoxedOperation&) = delete;
  ~BoxedOperation();

  AnyOperation& operator*() const { return *value_; }

 private:
  explicit BoxedOperation(AnyOperation* value) : value_(value) {}
  AnyOperation* value_;
};

// The result of type R an answer holds (for every result type of AnyResult).
template <class R>
const R& ResultIn(const AnyResult& answer);

}  // namespace qelvar::service
