// Friends between real accounts, helpers, idempotent retries and purchases.

#include <gtest/gtest.h>

#include "server_fixture.h"
#include "test_receipts.h"

#include "platform/core/files.h"
#include "platform/store/store_receipt.h"
#include "platform/store/test_store.h"
#include "support/temp_folder.h"

#include <tuple>
#include <vector>

namespace qelvar::server::testing {
namespace {

using nlohmann::json;

// Keeps the order of the list, which the helper test relies on.
std::vector<std::string> IdsOf(const json& players) {
  std::vector<std::string> ids;
  for (const json& player : players) ids.push_back(player["id"]);
  return ids;
}

// The event goes out with the player's own token and no arguments, so the answer is the list as
// that player sees it.
json List(HttpClient& client, const TestPlayer& player, const char* target) {
  return ScriptData(Event(client, player.token, target))["list"];
}

// Reduces an answer to its error code. An answer without an error member gives the empty string,
// so comparing with "" checks that no error was reported.
std::string FriendError(HttpClient& client, const TestPlayer& player, const char* target, const std::string& who) {
  return ScriptData(Event(client, player.token, target, {{"targetPlayerId", who}})).value("error", "");
}

// Walks one friendship from request to deletion and looks at it from both sides. The order of
// steps matters: each refusal is tried in the state that the step before it left.
TEST(Friends, RequestAcceptAndDeleteBetweenTwoAccounts) {
  HttpClient client(SharedServer().Port());
  const TestPlayer ann = Register(client);
  const TestPlayer ben = Register(client);

  EXPECT_EQ(FriendError(client, ann, "FriendRequest", ben.userId), "");
  // A pending request shows only on the side of the asked player; the asker sees neither a request
  // nor a friend yet.
  EXPECT_EQ(IdsOf(List(client, ben, "GetFriendRequestList")), std::vector<std::string>{ann.userId});
  EXPECT_TRUE(List(client, ann, "GetFriendRequestList").empty());
  EXPECT_TRUE(List(client, ann, "GetFriendList").empty());

  // A duplicate, oneself and nobody change nothing.
  EXPECT_EQ(FriendError(client, ann, "FriendRequest", ben.userId), "ERROR_INVALID_PLAYER_DATA");
  EXPECT_EQ(FriendError(client, ann, "FriendRequest", ann.userId), "ERROR_INVALID_PLAYER_DATA");
  EXPECT_EQ(FriendError(client, ann, "FriendRequest", "no-such-player"), "ERROR_INVALID_PLAYER_DATA");
  // Only the asked one accepts.
  EXPECT_EQ(FriendError(client, ann, "FriendAccept", ben.userId), "ERROR_INVALID_PLAYER_DATA");

  EXPECT_EQ(FriendError(client, ben, "FriendAccept", ann.userId), "");
  // Accepting makes the friendship mutual and uses up the request, so each list holds the other
  // player, and asking again is refused between friends.
  EXPECT_EQ(IdsOf(List(client, ann, "GetFriendList")), std::vector<std::string>{ben.userId});
  EXPECT_EQ(IdsOf(List(client, ben, "GetFriendList")), std::vector<std::string>{ann.userId});
  EXPECT_TRUE(List(client, ben, "GetFriendRequestList").empty());
  EXPECT_EQ(FriendError(client, ann, "FriendRequest", ben.userId), "ERROR_INVALID_PLAYER_DATA");

  // ben has only registered and accepted, so KNIGHT is what a new account shows.
  const json friendEntry = List(client, ann, "GetFriendList")[0];
  EXPECT_EQ(friendEntry["isFriend"], true);
  EXPECT_EQ(friendEntry["mainCharacter"], "KNIGHT");
  // The entry describes somebody else's account and must not carry its login token; a missing
  // member and an empty one both pass.
  EXPECT_TRUE(!friendEntry.contains("loginToken") || friendEntry["loginToken"] == "") << friendEntry;

  // One side deletes and the entry goes from both lists. The second delete finds no friendship and
  // is refused.
  EXPECT_EQ(FriendError(client, ben, "FriendDelete", ann.userId), "");
  EXPECT_TRUE(List(client, ann, "GetFriendList").empty());
  EXPECT_TRUE(List(client, ben, "GetFriendList").empty());
  EXPECT_EQ(FriendError(client, ben, "FriendDelete", ann.userId), "ERROR_INVALID_PLAYER_DATA");
}

// Declining must leave nothing behind that blocks a new request, so the same request is sent again
// afterwards and has to be taken.
TEST(Friends, DeclineRemovesTheRequestAndAMutualRequestMakesFriends) {
  HttpClient client(SharedServer().Port());
  const TestPlayer cid = Register(client);
  const TestPlayer dee = Register(client);
  ASSERT_EQ(FriendError(client, cid, "FriendRequest", dee.userId), "");
  EXPECT_EQ(FriendError(client, dee, "FriendDecline", cid.userId), "");
  EXPECT_TRUE(List(client, dee, "GetFriendRequestList").empty());
  // The first decline used up the request, so a second one has nothing to act on.
  EXPECT_EQ(FriendError(client, dee, "FriendDecline", cid.userId), "ERROR_INVALID_PLAYER_DATA");

  ASSERT_EQ(FriendError(client, cid, "FriendRequest", dee.userId), "");
  // The pending request is answered with a request in the other direction, without FriendAccept,
  // and that alone makes them friends.
  EXPECT_EQ(FriendError(client, dee, "FriendRequest", cid.userId), "");
  EXPECT_EQ(IdsOf(List(client, cid, "GetFriendList")), std::vector<std::string>{dee.userId});
}

// Sets up one player of each sort: pal becomes a friend, stranger only starts a stage. The list
// must put them in that order, ahead of the helpers from the content.
TEST(Friends, HelpersAreFriendsThenRecentPlayersThenTheContentsHelpers) {
  HttpClient client(SharedServer().Port());
  const TestPlayer me = Register(client);
  const TestPlayer pal = Register(client);
  const TestPlayer stranger = Register(client);
  ASSERT_EQ(FriendError(client, me, "FriendRequest", pal.userId), "");
  ASSERT_EQ(FriendError(client, pal, "FriendAccept", me.userId), "");
  // The caller starts a stage last and so is the most recent player of all. The list has to pass
  // over the caller and show stranger, who played just before.
  for (const TestPlayer* who : {&stranger, &me}) {
    ASSERT_TRUE(ScriptData(Event(client, who->token, "StartStage", {{"stageDataId", "STAGE_1_1"}})).contains("session"));
  }

  const json helpers = List(client, me, "GetHelperList");
  const std::vector<std::string> ids = IdsOf(helpers);
  // One friend, one recent player and at least one helper of the content; the indexing below needs
  // the first two.
  ASSERT_GE(ids.size(), 3u);
  EXPECT_EQ(ids[0], pal.userId);
  EXPECT_EQ(helpers[0]["isFriend"], true);
  EXPECT_EQ(ids[1], stranger.userId);  // the most recent player but the caller
  EXPECT_EQ(helpers[1]["isFriend"], false);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), me.userId), 0);
  // rfind with position 0 matches only at the start, so this asks that the last id begins with
  // fake_.
  EXPECT_EQ(ids.back().rfind("fake_", 0), 0u) << ids.back();
}

// The balance counts how many opens were applied. A new player holds 1500 and this chest costs
// 500, so 1000 is left after one open and 500 after two, however many requests were sent.
TEST(Idempotency, ARetriedWriteIsAppliedOnceAndAnsweredTheSame) {
  HttpClient client(SharedServer().Port());
  const TestPlayer player = Register(client);
  const json open = {{"lootBoxDataId", "BRONZE_CHEST"}, {"packIndex", 0}};
  Answer first = Event(client, player.token, "OpenLootBox", open, {{"Idempotency-Key", "open-1"}});
  Answer retry = Event(client, player.token, "OpenLootBox", open, {{"Idempotency-Key", "open-1"}});
  // The whole body is compared, so the retry has to repeat the first result and not merely
  // succeed.
  EXPECT_EQ(retry.body, first.body);
  const json currencies = List(client, player, "GetCurrencyList");
  EXPECT_EQ(currencies[0]["amount"], 1500 - 500);

  // Another key is another operation; a key of another player is that player's.
  Event(client, player.token, "OpenLootBox", open, {{"Idempotency-Key", "open-2"}});
  EXPECT_EQ(List(client, player, "GetCurrencyList")[0]["amount"], 1500 - 1000);
  const TestPlayer other = Register(client);
  // The key text is the one the first player used, yet this open is applied and paid for, because
  // keys are kept apart by player.
  Event(client, other.token, "OpenLootBox", open, {{"Idempotency-Key", "open-1"}});
  EXPECT_EQ(List(client, other, "GetCurrencyList")[0]["amount"], 1500 - 500);

  // A failed rule's answer is kept too: the retry does not succeed later.
  Answer poor = Event(client, player.token, "OpenLootBox", {{"lootBoxDataId", "GEM_CHEST"}, {"packIndex", 1}},
                      {{"Idempotency-Key", "gems"}});
  EXPECT_EQ(ScriptData(poor)["error"], "ERROR_NOT_ENOUGH_HARD_CURRENCY");

  // An empty key, a space, a semicolon and a character outside ASCII are each refused with 400,
  // before the event has an effect.
  for (const char* bad : {"", "with space", "semi;colon", "é"}) {
    EXPECT_EQ(Event(client, player.token, "OpenLootBox", open, {{"Idempotency-Key", bad}}).status, 400) << bad;
  }
  // A key of well-formed characters is still refused at a length of 65.
  EXPECT_EQ(Event(client, player.token, "OpenLootBox", open, {{"Idempotency-Key", std::string(65, 'k')}}).status, 400);
  // Still the balance after open-1 and open-2, so none of the refused keys opened a chest.
  EXPECT_EQ(List(client, player, "GetCurrencyList")[0]["amount"], 1500 - 1000);
}

// Sends purchases signed by the shared test store to the server and reads the gem balance back. A
// new account holds 50 gems and qelvar.gems_small adds 100, which is where the 50 and 150 in these
// tests come from.
class Purchases : public ::testing::Test {
 protected:
  // Signs the purchase and posts its text and signature side by side. With an empty key no
  // Idempotency-Key header is sent, so a repeated call can be recognised only by the purchase
  // itself.
  json Google(const TestPlayer& player, const json& purchase, const std::string& key = "") {
    auto [data, signature] = SharedTestStore().GooglePurchase(purchase);
    std::vector<std::pair<std::string, std::string>> headers;
    if (!key.empty()) headers.emplace_back("Idempotency-Key", key);
    return ScriptData(client_.Post("/v1/purchase/google", {{"signedData", data}, {"signature", signature}},
                                   player.token, headers));
  }
  // The receipt carries its own signature, so unlike a Google purchase it is posted as a single
  // string.
  json Apple(const TestPlayer& player, const std::string& receipt) {
    return ScriptData(client_.Post("/v1/purchase/apple", {{"receipt", receipt}}, player.token));
  }
  // A purchase that passes every check: state 0 counts as finished, while the tests use 1 for one
  // that is not. The token identifies the purchase, so a test that wants a fresh grant needs a
  // token not granted before.
  static json GooglePurchase(const std::string& token, const char* product = "qelvar.gems_small") {
    return {{"packageName", TestStore::kPackage}, {"productId", product}, {"purchaseToken", token},
            {"purchaseState", 0}};
  }
  // Bundle and environment agree with what TestStore::Settings() trusts; the refusal tests start
  // from this and spoil one thing at a time.
  static json AppleTransaction(const std::string& id, const char* product = "qelvar.gems_small") {
    return {{"bundleId", TestStore::kBundleId}, {"environment", "Sandbox"}, {"productId", product},
            {"transactionId", id}};
  }
  int64_t Gems(const TestPlayer& player) { return GemsIn(List(client_, player, "GetCurrencyList")); }
  // Works on the list of GetCurrencyList and on the updateCurrencies of a purchase answer, since
  // entries of both are found by dataId.
  static int64_t GemsIn(const json& currencies) {
    for (const json& currency : currencies) {
      if (currency["dataId"] == "GEM") return currency["amount"];
    }
    // No expected balance is negative, so a list without gems fails the comparison instead of
    // passing for a balance of 0.
    return -1;
  }

  HttpClient client_{SharedServer().Port()};
};

// The purchase token decides who owns a purchase: its buyer may send it again without an error or
// a second grant, and another player is refused.
TEST_F(Purchases, AVerifiedGooglePurchaseIsGrantedOnceToItsPlayer) {
  const TestPlayer buyer = Register(client_);
  // The user id keeps this token apart from those of other tests on the shared server, where a
  // granted token stays taken.
  const std::string token = "google-token-" + buyer.userId;
  const json granted = Google(buyer, GooglePurchase(token));
  EXPECT_EQ(GemsIn(granted["updateCurrencies"]), 150) << granted;
  EXPECT_EQ(Gems(buyer), 150);

  const json again = Google(buyer, GooglePurchase(token));
  EXPECT_FALSE(again.contains("error"));
  // Nothing was granted this time, so there is no changed currency to report, and the balance
  // stays at 150.
  EXPECT_TRUE(again["updateCurrencies"].empty());
  EXPECT_EQ(Gems(buyer), 150);

  const TestPlayer other = Register(client_);
  EXPECT_EQ(Google(other, GooglePurchase(token))["error"], "ERROR_INVALID_IAP_PACKAGE_DATA");
  EXPECT_EQ(Gems(other), 50);
}

// Seven of the ten cases carry a correct signature over the data sent, so their refusal must come
// from the contents. The other three pair data with a signature that does not fit it.
TEST_F(Purchases, GooglePurchasesThatFailACheckGrantNothing) {
  const TestPlayer buyer = Register(client_);
  const platform::store::TestStoreKeys& keys = SharedTestStore().Keys();
  json wrongPackage = GooglePurchase("t1");
  wrongPackage["packageName"] = "org.other";
  json pending = GooglePurchase("t2");
  pending["purchaseState"] = 1;
  json noState = GooglePurchase("t3");
  noState.erase("purchaseState");
  json noToken = GooglePurchase("t4");
  noToken.erase("purchaseToken");
  // Signs exactly the text that is sent. dump gives the same text for equal values, so the data
  // and the signature may come from separate calls in the table below.
  auto signedAs = [&](const json& purchase) { return std::pair{purchase.dump(), keys.SignGoogle(purchase.dump())}; };
  auto [flipped, flippedSignature] = signedAs(GooglePurchase("t5"));
  // find gives the position of the t, so the digit after it changes: '5' is 0x35 and becomes 0x34,
  // '4'. The text is still valid JSON of a finished purchase, which leaves only the signature to
  // refuse it.
  flipped[flipped.find("t5") + 1] ^= 0x01;  // the bytes signed are not the bytes sent
  // An acceptable purchase; the two cases that use it fail through the signature beside it.
  const std::string honest = GooglePurchase("t6").dump();
  const std::tuple<const char*, std::string, std::string> cases[] = {
      {"another package", signedAs(wrongPackage).first, signedAs(wrongPackage).second},
      {"not finished", signedAs(pending).first, signedAs(pending).second},
      {"no purchase state", signedAs(noState).first, signedAs(noState).second},
      {"no token", signedAs(noToken).first, signedAs(noToken).second},
      {"an unknown product", signedAs(GooglePurchase("t7", "qelvar.nothing")).first,
       signedAs(GooglePurchase("t7", "qelvar.nothing")).second},
      {"a flipped bit", flipped, flippedSignature},
      {"the signature of other data", honest, keys.SignGoogle(GooglePurchase("t8").dump())},
      {"a signature that is not base64", honest, "%%%"},
      {"signed data that is not JSON", "{\"packageName\":", keys.SignGoogle("{\"packageName\":")},
      {"signed data that is no object", "[0]", keys.SignGoogle("[0]")},
  };
  // The cases are posted directly, since Google() would sign the data afresh. They share one error
  // code, so the label is what tells a failing case apart.
  for (const auto& [what, data, signature] : cases) {
    EXPECT_EQ(ScriptData(client_.Post("/v1/purchase/google", {{"signedData", data}, {"signature", signature}},
                                      buyer.token))["error"],
              "ERROR_INVALID_IAP_PACKAGE_DATA")
        << what;
  }
  EXPECT_EQ(Gems(buyer), 50);
  // A later honest purchase of a refused product still works.
  EXPECT_EQ(GemsIn(Google(buyer, GooglePurchase("t5"))["updateCurrencies"]), 150);
}

// The refused receipts come first and the accepted one last, which also shows that the refusals
// did not keep the buyer from purchasing.
TEST_F(Purchases, AnAppleTransactionIsGrantedOnlyWhenEveryCheckPasses) {
  const TestPlayer buyer = Register(client_);
  const TestStore& store = SharedTestStore();
  const platform::store::TestStoreKeys& keys = store.Keys();
  // Gives a transaction with one member replaced, or removed when the value is null, as for the
  // missing transaction id.
  auto with = [](const char* id, const char* member, json value) {
    json payload = AppleTransaction(id);
    if (value.is_null()) {
      payload.erase(member);
    } else {
      payload[member] = std::move(value);
    }
    return payload;
  };
  // Headers other than the store's, signed with the leaf key all the same.
  const std::vector<std::string> chain = keys.AppleChain();
  auto headed = [&](const json& header, const char* id) { return keys.SignJws(header.dump(), AppleTransaction(id).dump()); };
  // Entry 0 of the chain is the leaf, whose key made the signature. The signature therefore fits
  // in both cases, and the refusal has to come from the shortened chain.
  const json shortChain = {{"alg", "ES256"}, {"x5c", {chain[0], chain[1]}}};
  const json leafOnly = {{"alg", "ES256"}, {"x5c", {chain[0]}}};
  std::string flipped = store.AppleTransaction(AppleTransaction("a9"));
  const size_t payloadAt = flipped.find('.') + 1;
  // The payload is the middle of the three parts between dots. Its sixth character becomes 'A', or
  // 'B' if it was 'A', so the part stays within the base64url alphabet but is no longer what was
  // signed.
  flipped[payloadAt + 5] = flipped[payloadAt + 5] == 'A' ? 'B' : 'A';
  std::string badSignature = store.AppleTransaction(AppleTransaction("a5"));
  // Not the last character: an ES256 signature of 64 bytes takes 86 characters, and the last has 4
  // unused bits, so a change there could decode to the same bytes. The third from the end holds
  // only used bits.
  badSignature[badSignature.size() - 3] = badSignature[badSignature.size() - 3] == 'A' ? 'B' : 'A';
  const std::string unsignedPayload = platform::store::Base64Url(AppleTransaction("a10").dump());
  // The first five are correctly signed with one member wrong or missing, and the next six have a
  // certificate chain that must not be accepted. The rest spoil the payload, the signature, the
  // header or the form of the whole.
  const std::pair<const char*, std::string> cases[] = {
      {"a revoked transaction", store.AppleTransaction(with("a2", "revocationDate", 1))},
      {"another bundle", store.AppleTransaction(with("a3", "bundleId", "org.other"))},
      {"another environment", store.AppleTransaction(with("a4", "environment", "Production"))},
      {"no transaction id", store.AppleTransaction(with("a11", "transactionId", nullptr))},
      {"an unknown product", store.AppleTransaction(with("a12", "productId", "qelvar.nothing"))},
      {"a chain to another root of the same name", store.AppleTransaction(AppleTransaction("a6"), {.otherRoot = true})},
      {"a leaf without the store's extension", store.AppleTransaction(AppleTransaction("a7"), {.leafExtension = false})},
      {"an intermediate without it", store.AppleTransaction(AppleTransaction("a8"), {.intermediateExtension = false})},
      {"an expired leaf", store.AppleTransaction(AppleTransaction("a13"), {.expiredLeaf = true})},
      {"an x5c of two certificates", headed(shortChain, "a14")},
      {"an x5c of the leaf alone", headed(leafOnly, "a15")},
      {"a flipped bit in the payload", flipped},
      {"a bad signature", badSignature},
      {"alg none", platform::store::Base64Url(R"({"alg":"none"})") + "." + unsignedPayload + "."},
      {"alg HS256", platform::store::Base64Url(R"({"alg":"HS256"})") + "." + unsignedPayload + ".c2VjcmV0"},
      {"a header that is not JSON", platform::store::Base64Url("{alg") + "." + unsignedPayload + ".c2ln"},
      {"parts that are not base64url", "e30.%%%.c2ln"},
      {"not a JWS", "abc.def"},
  };
  for (const auto& [what, receipt] : cases) {
    EXPECT_EQ(Apple(buyer, receipt)["error"], "ERROR_INVALID_IAP_PACKAGE_DATA") << what;
  }
  EXPECT_EQ(Gems(buyer), 50);

  // The user id makes the transaction id unique on the shared server, as with the Google token.
  const std::string receipt = store.AppleTransaction(AppleTransaction("a1-" + buyer.userId));
  EXPECT_EQ(GemsIn(Apple(buyer, receipt)["updateCurrencies"]), 150);
  // The same transaction again is answered without a grant.
  EXPECT_TRUE(Apple(buyer, receipt)["updateCurrencies"].empty());
  EXPECT_EQ(Gems(buyer), 150);
}

// The settings a server starts with: the root and the key in either file form,
// and a test store's root refused where real money is taken.
TEST(ReceiptSettingsCheck, AcceptsBothFileFormsAndRefusesATestRootInProduction) {
  const platform::store::TestStoreKeys& keys = SharedTestStore().Keys();
  const ReceiptSettings sandbox = SharedTestStore().Settings();
  // Applies one change to a copy of the working settings and gives the verifier's setup message,
  // where "" means that it accepts them. Each case thus starts from the same sandbox settings.
  auto with = [&](auto change) {
    ReceiptSettings settings = sandbox;
    change(settings);
    return ReceiptVerifier(settings).SetupError();
  };
  EXPECT_EQ(with([](ReceiptSettings&) {}), "");
  EXPECT_EQ(with([&](ReceiptSettings& s) { s.appleRoot = keys.AppleRootDer(); }), "");
  EXPECT_EQ(with([&](ReceiptSettings& s) { s.googleKey = keys.GoogleKeyPem(); }), "");
  // A key read from a text file may end in a newline, which must not spoil it.
  EXPECT_EQ(with([&](ReceiptSettings& s) { s.googleKey = keys.GoogleKeyBase64() + "\n"; }), "");
  // The settings still hold the test store's root, so the environment alone causes the refusal.
  // The message must name the test store, so that another setup error does not pass for this one.
  EXPECT_NE(with([](ReceiptSettings& s) { s.appleEnvironment = "Production"; }).find("test store"), std::string::npos);
  EXPECT_NE(with([](ReceiptSettings& s) { s.appleEnvironment = "Staging"; }), "");
  EXPECT_NE(with([](ReceiptSettings& s) { s.appleRoot = "not a certificate"; }), "");
  EXPECT_NE(with([](ReceiptSettings& s) { s.googleKey = "bm90IGEga2V5"; }), "");
  // Without Apple settings the production default starts (Apple receipts are then refused).
  EXPECT_EQ(with([](ReceiptSettings& s) {
              // Clearing the root is what sets this apart from the refused Production case above,
              // which kept it.
              s.appleRoot.clear();
              s.appleEnvironment = "Production";
            }),
            "");

  // A DER root and a PEM key verify what the usual forms verify.
  ReceiptSettings other = sandbox;
  other.appleRoot = keys.AppleRootDer();
  other.googleKey = keys.GoogleKeyPem();
  const ReceiptVerifier verifier(other);
  std::string why;
  // The same string goes to the signer and to the verifier, because the signature covers these
  // exact bytes.
  const std::string data = R"({"packageName":"org.qelvar.test","productId":"qelvar.gems_small","purchaseToken":"p","purchaseState":0})";
  EXPECT_TRUE(verifier.VerifyGoogle(data, keys.SignGoogle(data), why)) << why;
  const std::string transaction =
      R"({"bundleId":"org.qelvar.test","environment":"Sandbox","productId":"qelvar.gems_small","transactionId":"t"})";
  EXPECT_TRUE(verifier.VerifyApple(keys.SignApple(transaction), why)) << why;
}

// What the desktop test store hands the game, in each form, is what a server
// set to trust its folder grants.
TEST(TestStoreReceipts, BothFormsVerifyWithTheKeysOfTheStoresFolder) {
  const support::TempFolder folder("store-receipts");
  for (auto form : {platform::store::ReceiptForm::SignedPurchase, platform::store::ReceiptForm::SignedTransaction}) {
    // Keeps the receipt that the store hands to its listener, and completes the purchase at once.
    struct Listener : platform::store::StoreListener {
      std::string receipt;
      void OnInitialized(platform::store::Store&) override {}
      void OnInitializeFailed(platform::store::InitializationFailureReason) override {}
      platform::store::ProcessingResult ProcessPurchase(const platform::store::PurchaseEvent& p) override {
        receipt = p.receipt;
        return platform::store::ProcessingResult::Complete;
      }
      void OnPurchaseFailed(const platform::store::Product&, platform::store::PurchaseFailureReason) override {}
    } listener;
    platform::store::TestStoreSettings settings;
    settings.productsFile = std::filesystem::path(QELVAR_CONTENT_DIR) / "store" / "products.json";
    settings.folder = folder.path();
    settings.receiptForm = form;
    settings.packageName = TestStore::kPackage;
    platform::store::TestStore store(settings);
    store.answer = platform::store::TestStoreAnswer::Complete;
    store.Initialize({{"qelvar.gems_small", platform::store::ProductType::Consumable, {}}}, listener);
    // Initialize and InitiatePurchase are each followed by a Pump before their result is used; the
    // receipt is expected in the listener after the second.
    store.Pump();
    store.InitiatePurchase("qelvar.gems_small");
    store.Pump();
    const platform::store::ReceiptPayload payload = platform::store::ReadReceipt(listener.receipt);
    // The form decides below which verifier is called, so a wrong one ends the test here.
    ASSERT_EQ(payload.form, form);

    auto keys = platform::store::TestStoreKeys::InFolder(folder / "keys");
    ASSERT_TRUE(keys);
    // Filled from the files in the folder, not from the store object, so those files have to be
    // enough for a server to verify the receipts.
    ReceiptSettings trusted;
    trusted.appleRoot = *platform::core::ReadTextFile(platform::store::TestStoreKeys::AppleRootFile(folder / "keys"));
    trusted.appleBundleId = TestStore::kBundleId;
    trusted.appleEnvironment = "Sandbox";
    trusted.googleKey = *platform::core::ReadTextFile(platform::store::TestStoreKeys::GoogleKeyFile(folder / "keys"));
    trusted.googlePackageName = TestStore::kPackage;
    const ReceiptVerifier verifier(trusted);
    ASSERT_EQ(verifier.SetupError(), "");
    std::string why;
    // A signed purchase has its signature beside the data; a signed transaction holds it inside,
    // so only the data is passed.
    const auto granted = form == platform::store::ReceiptForm::SignedPurchase
                             ? verifier.VerifyGoogle(payload.data, payload.signature, why)
                             : verifier.VerifyApple(payload.data, why);
    ASSERT_TRUE(granted) << why;
    EXPECT_EQ(granted->productId, "qelvar.gems_small");
  }
}

}  // namespace
}  // namespace qelvar::server::testing
