/*
 * Wraps operations and results of many types in two variants, so that a back end can take them
 * through one non-template interface. BoxedOperation owns its AnyOperation on the heap through a
 * raw pointer, and ResultIn reads the typed result back out of an AnyResult. The template bodies
 * live here, so the explicit instantiations below are what other source files link against.
 */
#include "service/boxed_operation.h"

#include <utility>
#include <variant>

namespace qelvar::service {

template <class Op>
BoxedOperation BoxedOperation::Of(Op operation) {
  return BoxedOperation(new AnyOperation(std::move(operation)));
}

BoxedOperation& BoxedOperation::operator=(BoxedOperation&& other) noexcept {
  // Without this test a self-move would delete the operation and then keep the dangling pointer.
  // The exchange leaves the source null, so its destructor deletes nothing.
  if (this != &other) {
    delete value_;
    value_ = std::exchange(other.value_, nullptr);
  }
  return *this;
}

BoxedOperation::~BoxedOperation() { delete value_; }

// The answer must hold exactly R, the Result type of the operation called; otherwise std::get
// throws std::bad_variant_access. The reference points into answer and is valid only as long as
// answer lives.
template <class R>
const R& ResultIn(const AnyResult& answer) {
  return std::get<R>(answer);
}

// One instantiation per alternative; a type added to a variant and not here
// fails to link, and the counts below fail to compile.
#define QELVAR_BOX(Op) template BoxedOperation BoxedOperation::Of<op::Op>(op::Op);
// The macro adds the op:: prefix, so the list takes bare operation names.
QELVAR_BOX(Register)
QELVAR_BOX(Login)
QELVAR_BOX(RegisterOrLogin)
QELVAR_BOX(GuestLogin)
QELVAR_BOX(ValidateLoginToken)
QELVAR_BOX(SetProfileName)
QELVAR_BOX(GetAuthList)
QELVAR_BOX(GetItemList)
QELVAR_BOX(GetCurrencyList)
QELVAR_BOX(GetStaminaList)
QELVAR_BOX(GetFormationList)
QELVAR_BOX(GetUnlockItemList)
QELVAR_BOX(GetClearStageList)
QELVAR_BOX(GetServiceTime)
QELVAR_BOX(LevelUpItem)
QELVAR_BOX(EvolveItem)
QELVAR_BOX(SellItems)
QELVAR_BOX(EquipItem)
QELVAR_BOX(UnEquipItem)
QELVAR_BOX(StartStage)
QELVAR_BOX(FinishStage)
QELVAR_BOX(ReviveCharacters)
QELVAR_BOX(SelectFormation)
QELVAR_BOX(SetFormation)
QELVAR_BOX(OpenLootBox)
QELVAR_BOX(OpenIapPackage_iOS)
QELVAR_BOX(OpenIapPackage_Android)
QELVAR_BOX(GetAvailableLootBoxList)
QELVAR_BOX(GetAvailableIapPackageList)
QELVAR_BOX(GetHelperList)
QELVAR_BOX(GetFriendList)
QELVAR_BOX(GetFriendRequestList)
QELVAR_BOX(FriendRequest)
QELVAR_BOX(FriendAccept)
QELVAR_BOX(FriendDecline)
QELVAR_BOX(FriendDelete)
#undef QELVAR_BOX
static_assert(std::variant_size_v<AnyOperation> == 36, "box every operation above");

// Result types are listed once each, although several operations may share one; a second
// instantiation of the same type would be an error.
#define QELVAR_RESULT(R) template const R& ResultIn<R>(const AnyResult&);
QELVAR_RESULT(GameServiceResult)
QELVAR_RESULT(PlayerResult)
QELVAR_RESULT(ItemResult)
QELVAR_RESULT(ItemListResult)
QELVAR_RESULT(AuthListResult)
QELVAR_RESULT(CurrencyResult)
QELVAR_RESULT(CurrencyListResult)
QELVAR_RESULT(StaminaListResult)
QELVAR_RESULT(FormationListResult)
QELVAR_RESULT(UnlockItemListResult)
QELVAR_RESULT(ClearStageListResult)
QELVAR_RESULT(AvailableLootBoxListResult)
QELVAR_RESULT(AvailableIapPackageListResult)
QELVAR_RESULT(FriendListResult)
QELVAR_RESULT(StartStageResult)
QELVAR_RESULT(FinishStageResult)
QELVAR_RESULT(ServiceTimeResult)
#undef QELVAR_RESULT
static_assert(std::variant_size_v<AnyResult> == 17, "instantiate ResultIn for every result above");

}  // namespace qelvar::service
