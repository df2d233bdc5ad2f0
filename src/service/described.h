#pragma once
// A named member of a described struct: the operations' arguments and the
// results' members, read by the wire forms (the remote back end, the server).

#include <tuple>

namespace qelvar::service {

template <class C, class M>
struct Member {
  const char* name;
  M C::*member;
};

template <class C, class M>
constexpr Member<C, M> Describe(const char* name, M C::*member) {
  return {name, member};
}

// Calls fn(name, value) for every described member of an object, in order.
template <class T, class Fn>
void ForEachMember(T& object, Fn&& fn) {
  std::apply([&](const auto&... members) { (fn(members.name, object.*(members.member)), ...); },
             std::remove_cv_t<T>::kMembers);
}

}  // namespace qelvar::service
