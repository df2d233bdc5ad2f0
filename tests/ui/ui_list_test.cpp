/*
 * Tests a list that builds entries by id, tracks which are selected and hands out the selection,
 * together with the data items it holds. Presses go to an item, and the list's handler on that
 * item applies the limit or the single choice and raises the list's own events. The selected ids
 * and records are cached and rebuilt when a change made through the list marks them stale. Items
 * redraw when their record pointer changes, either at once through SetData or on the next frame.
 */
#include "ui/ui_list.h"

#include <gtest/gtest.h>

#include "platform/scene/world.h"

namespace qelvar::ui {
namespace {

struct Record {
  std::string name;
};

// Counts its redraws and clears, so the tests can tell a redraw from an unchanged card showing the
// same text.
class Card : public UIDataItem<Record> {
 public:
  int draws = 0, clears = 0;
  std::string shown;
  void UpdateData() override {
    ++draws;
    shown = data ? data->name : "";
  }
  void Clear() override {
    ++clears;
    shown.clear();
  }
  bool IsEmpty() const override { return !data; }
};

class CardList : public UIDataItemList<Card, Record> {};

// Writes one line per event with the item's name, read when the event fires, so a rename made
// after attaching is seen.
struct Events {
  std::vector<std::string> lines;
  void Watch(UIDataItemEvent& e, std::string what) {
    e.Attach([this, what](UIDataItem<>& item) { lines.push_back(what + " " + item.Object().Name()); });
  }
};

class Lists : public ::testing::Test {
 protected:
  Lists() {
    auto& o = world.CreateObject("List");
    list = &o.AddComponent<CardList>();
    // Counts the objects it builds, which is how the tests notice whether an entry was created or
    // reused.
    list->entryFactory = [this](scene::SceneObject& parent) {
      auto& card = world.CreateObject("card" + std::to_string(++made), &parent);
      card.AddComponent<Card>();
      return &card;
    };
    events.Watch(list->eventSelect, "list+");
    events.Watch(list->eventDeselect, "list-");
  }
  // Renames the new object to its id, so that event lines name the entry and not its running
  // number.
  Card& Add(const std::string& id) {
    Card* card = list->SetListItem(id);
    card->Object().SetName(id);
    return *card;
  }
  scene::World world;
  CardList* list;
  Events events;
  int made = 0;
};

TEST_F(Lists, SetListItemIgnoresEmptyIdsAndReusesEntries) {
  list->selectable = true;
  // The empty id is refused before the factory is called, so no orphan object is left behind.
  EXPECT_EQ(list->SetListItem(""), nullptr);
  EXPECT_EQ(made, 0);
  Card& a = Add("a");
  EXPECT_EQ(list->SetListItem("a"), &a);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(a.eventSelect.Count(), 1u) << "the list's handler is attached once";
  EXPECT_EQ(a.list, list);
  EXPECT_EQ(a.clickMode, UIDataItemClickMode::Selection);
  EXPECT_EQ(a.Object().Parent(), &list->Object());
}

// Pressing a, b, c and d with a limit of 3 leaves d unselected. Letting b go frees a place, so the
// next press on d succeeds, and the ids come back sorted as a, c, d.
TEST_F(Lists, ALimitRefusesNewSelectionsButNotDeselections) {
  list->selectable = list->multipleSelection = true;
  list->limitSelection = 3;
  std::vector<Card*> cards;
  for (const char* id : {"a", "b", "c", "d"}) cards.push_back(&Add(id));
  // No one asks for the selection between presses: the limit still holds.
  for (Card* c : cards) c->OnClick();
  EXPECT_FALSE(cards[3]->Selected());
  EXPECT_EQ(list->GetSelectedIdList(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(list->SelectedAmount, 3);
  cards[1]->OnClick();
  EXPECT_FALSE(cards[1]->Selected()) << "a selected one can always be let go";
  cards[3]->OnClick();
  EXPECT_EQ(list->GetSelectedIdList(), (std::vector<std::string>{"a", "c", "d"})) << "map order, not press order";
}

TEST_F(Lists, NoLimitAtZeroOrBelow) {
  list->selectable = list->multipleSelection = true;
  for (int limit : {0, -1}) {
    list->limitSelection = limit;
    // Starts the second round without the five selections of the first, which would otherwise be
    // toggled off.
    list->ClearListItems();
    for (const char* id : {"a", "b", "c", "d", "e"}) Add(id).OnClick();
    EXPECT_EQ(list->GetSelectedIdList().size(), 5u) << limit;
  }
}

TEST_F(Lists, SingleSelectionDeselectsOthersSilently) {
  list->selectable = true;
  Card& a = Add("a");
  Card& b = Add("b");
  // Watches a directly as well as through the list, so its silent loss of the selection is checked
  // on both. Pressing b a second time is a real deselection and does raise the event.
  events.Watch(a.eventDeselect, "a-");
  a.OnClick();
  b.OnClick();
  EXPECT_FALSE(a.Selected());
  EXPECT_TRUE(b.Selected());
  EXPECT_EQ(events.lines, (std::vector<std::string>{"list+ a", "list+ b"}));
  b.OnClick();
  EXPECT_EQ(events.lines.back(), "list- b");
}

TEST_F(Lists, NotSelectableDisablesPressesAndDefaultModeOnlyClicks) {
  Card& a = Add("a");
  // The mode is changed behind the list's back, and asking for the same id again makes the list
  // set it according to its own selectable flag.
  a.clickMode = UIDataItemClickMode::Selection;
  list->SetListItem("a");
  EXPECT_EQ(a.clickMode, UIDataItemClickMode::Disable) << "whatever was authored";
  a.OnClick();
  EXPECT_FALSE(a.Selected());

  auto& o = world.CreateObject("Loose");
  auto& loose = o.AddComponent<Card>();
  Events own;
  own.Watch(loose.eventClick, "click");
  own.Watch(loose.eventSelect, "select");
  own.Watch(loose.eventDeselect, "deselect");
  // An item outside a list starts in its default mode. A press there clears a selection set by
  // hand and raises the click event, but no deselect event.
  loose.selected = true;
  loose.OnClick();
  EXPECT_FALSE(loose.Selected());
  EXPECT_EQ(own.lines, std::vector<std::string>{"click Loose"});
}

TEST_F(Lists, SelectedListsAreRebuiltLazilyAndReused) {
  list->selectable = list->multipleSelection = true;
  Card& a = Add("a");
  a.data = std::make_shared<Record>(Record{"A"});
  Add("b").OnClick();
  a.OnClick();
  const auto& ids = list->GetSelectedIdList();
  // The entry b was added and pressed before a, yet a comes first, since the result follows the
  // ids.
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(list->GetSelectedDataList().front(), a.data);
  EXPECT_EQ(&list->GetSelectedIdList(), &ids) << "the same list object every time";
  a.selected = false;  // not through the list: nothing marks the selection dirty
  EXPECT_EQ(list->GetSelectedIdList().size(), 2u);
  // Removal marks the cache stale. The rebuild then also notices that a was unselected by hand, so
  // nothing is left, and a second removal reports false.
  EXPECT_TRUE(list->RemoveListItem("b"));
  EXPECT_FALSE(list->RemoveListItem("b"));
  EXPECT_TRUE(list->GetSelectedIdList().empty());
}

TEST_F(Lists, ClearDestroysEveryEntryAndEmptyInfoFollows) {
  auto& empty = world.CreateObject("Empty");
  list->emptyInfoObject = empty.Handle();
  // The handle outlives the object, so the test can ask later whether it is gone without touching
  // freed memory.
  auto handle = Add("a").Object().Handle();
  Add("b");
  world.Step(0.01f);
  EXPECT_FALSE(empty.ActiveSelf());
  // The count drops at once, but the objects go in the next step, and one more step is allowed for
  // the empty mark to appear.
  list->ClearListItems();
  EXPECT_EQ(list->Count(), 0u);
  world.Step(0.01f);
  EXPECT_FALSE(handle.IsAlive());
  world.Step(0.01f);
  EXPECT_TRUE(empty.ActiveSelf());
}

TEST_F(Lists, DataItemsRedrawOnANewRecordNotOnChangedFields) {
  auto& o = world.CreateObject("Card");
  auto& selectedMark = world.CreateObject("Selected", &o);
  auto& emptyMark = world.CreateObject("Empty", &o);
  auto card = std::make_unique<Card>();
  // The marks are set before the card is created, since creation already hides the selection mark
  // of an unselected card.
  card->selectedObject = selectedMark.Handle();
  card->emptyInfoObject = emptyMark.Handle();
  Card& c = static_cast<Card&>(o.AttachComponent(std::move(card), true));
  EXPECT_FALSE(selectedMark.ActiveSelf());
  int updates = 0;
  c.eventUpdate.Attach([&](UIDataItem<>&) { ++updates; });

  auto record = std::make_shared<Record>(Record{"one"});
  c.SetData(record);
  EXPECT_EQ(c.shown, "one") << "SetData draws at once";
  c.SetData(record);
  EXPECT_EQ(c.draws, 2) << "even the same record";
  record->name = "changed";
  world.Step(0.01f);
  EXPECT_EQ(c.draws, 2) << "a changed field is not a new record";
  // Assigning the field directly draws nothing by itself. The next frame compares record pointers,
  // not contents, so an equal record in a new object still counts as a change.
  c.data = std::make_shared<Record>(Record{"changed"});
  EXPECT_EQ(c.draws, 2);
  world.Step(0.01f);
  EXPECT_EQ(c.draws, 3) << "an equal but new record redraws on the next frame";
  // Each of the three draws came with one clear and one update event.
  EXPECT_EQ(c.clears, 3);
  EXPECT_EQ(updates, 3);

  EXPECT_FALSE(emptyMark.ActiveSelf());
  // Fields set by hand reach both marks on the next frame.
  c.selected = true;
  c.data.reset();
  world.Step(0.01f);
  EXPECT_TRUE(selectedMark.ActiveSelf());
  EXPECT_TRUE(emptyMark.ActiveSelf());
}

}  // namespace
}  // namespace qelvar::ui
