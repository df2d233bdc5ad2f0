/*
 * Sends clicks, drags, keys and touches to buttons, toggles, sliders and scroll views, and checks
 * which widget reacts and in what order. Most tests place widgets at fixed spots, run a layout so
 * that their rectangles are known, and then act on the widget system directly. Buttons made by the
 * fixture add their name to one shared list of clicks, which the tests compare or clear between
 * steps. One test goes through simulated device input instead, where nothing happens until the
 * world steps. The last test covers the event type on its own, without any widgets.
 */
#include <gtest/gtest.h>

#include "platform/input/input.h"
#include "platform/widgets/button.h"
#include "platform/widgets/canvas_group.h"
#include "platform/widgets/event.h"
#include "platform/widgets/scroll_rect.h"
#include "platform/widgets/slider.h"
#include "platform/widgets/toggle.h"
#include "platform/widgets/toggle_group.h"
#include "widget_fixture.h"

namespace qelvar::platform::widgets {
namespace {

using testing::WidgetFixture;

class Hits : public WidgetFixture {
 protected:
  // The handler keeps the name pointer and turns it into a string only on a click, so the name
  // must outlive the button. String literals do.
  Button& MakeButton(const char* name, float x, float y, scene::SceneObject* parent = nullptr) {
    auto& o = Panel(name, x, y, 100, 40, parent);
    auto& b = o.AddComponent<Button>();
    b.onClick.Attach([this, name] { clicks.push_back(name); });
    return b;
  }
  void ClickAt(Vec2 p) {
    // Hits are tested against the rectangles of the last layout, so widgets added or changed since
    // then need a new one first.
    system().Layout();
    system().Click(p);
  }
  std::vector<std::string> clicks;
};

TEST_F(Hits, TheTopMostWidgetUnderThePointerGetsTheClick) {
  MakeButton("under", 0, 0);
  MakeButton("over", 50, 0);
  // The buttons span x 0 to 100 and 50 to 150. At 75 both are hit and the later one wins, at 25
  // only the first is there, and 500 misses both.
  ClickAt({75, 20});
  ClickAt({25, 20});
  ClickAt({500, 500});
  EXPECT_EQ(clicks, (std::vector<std::string>{"over", "under"}));
}

TEST_F(Hits, CanvasGroupsBlockPassThroughOrDisable) {
  MakeButton("button", 0, 0);
  // Made after the button, so it lies on top of it.
  auto& cover = Panel("Cover", 0, 0, 400, 400);
  auto& group = cover.AddComponent<CanvasGroup>();
  ClickAt({20, 20});
  EXPECT_TRUE(clicks.empty()) << "an opaque cover swallows the click";
  group.blocksRaycasts = false;
  ClickAt({20, 20});
  EXPECT_EQ(clicks, std::vector<std::string>{"button"}) << "a click-through cover lets it pass";

  clicks.clear();
  auto& panel = Box("Panel", 0, 100, 400, 100);
  auto& inside = MakeButton("inside", 0, 0, &panel);
  auto& panelGroup = panel.AddComponent<CanvasGroup>();
  panelGroup.interactable = false;
  // The panel starts at y 100, so this is the point (20, 20) inside the button.
  ClickAt({20, 120});
  EXPECT_TRUE(clicks.empty());
  EXPECT_FALSE(inside.IsInteractable());
  // Made usable again, so that being inactive is the only thing left to stop the next click.
  panelGroup.interactable = true;
  panel.SetActive(false);
  ClickAt({20, 120});
  EXPECT_TRUE(clicks.empty()) << "inactive widgets are not hit";
}

TEST_F(Hits, AHigherCanvasIsHitFirstAndClipsLimitHits) {
  MakeButton("low", 0, 0);
  auto& top = world.CreateObject("Top");
  // A canvas of its own, whose higher sort order puts its button before the one at the same place
  // on the fixture's canvas.
  top.AddComponent<Canvas>().sortOrder = 5;
  MakeButton("high", 0, 0, &top);
  ClickAt({10, 10});
  EXPECT_EQ(clicks, std::vector<std::string>{"high"});

  clicks.clear();
  auto& view = Panel("View", 500, 0, 100, 100);
  view.AddComponent<ScrollRect>();
  MakeButton("clipped", 0, 150, &view);
  // The point lies inside the button, which spans y 150 to 190, but below the view, which ends at
  // y 100.
  ClickAt({520, 170});
  EXPECT_TRUE(clicks.empty()) << "content scrolled out of view is not hit";
}

TEST_F(Hits, ReleasingElsewhereOrDraggingIsNoClick) {
  MakeButton("a", 0, 0);
  system().Layout();
  system().PointerDown({10, 10});
  // The pointer leaves the button before the release, so press and release do not meet on the same
  // widget.
  system().PointerMove({300, 300});
  system().PointerUp({300, 300});
  EXPECT_TRUE(clicks.empty());
}

TEST_F(Hits, DraggingAListScrollsItInsteadOfPressingItsButton) {
  auto& view = Panel("View", 0, 0, 200, 100);
  auto& content = Box("Content", 0, 0, 200, 400, &view);
  auto& scroll = view.AddComponent<ScrollRect>();
  scroll.content = content.GetComponent<RectTransform>()->HandleAs<RectTransform>();
  MakeButton("item", 0, 0, &content);
  system().Layout();
  system().PointerDown({20, 20});
  system().PointerMove({20, 18});  // below the drag threshold: still a press
  system().PointerMove({20, -40});
  system().PointerUp({20, -40});
  EXPECT_TRUE(clicks.empty());
  // The whole way from the press counts, 20 - (-40) = 60, including the 2 px moved before the drag
  // began. The content is 300 px taller than the view, so nothing is clamped.
  EXPECT_EQ(scroll.Offset().y, 60);
}

TEST_F(Hits, TheTargetGraphicShowsHoverPressAndDisabled) {
  auto& button = MakeButton("b", 0, 0);
  // MakeButton sets no target graphic, so the button must have taken the panel's by itself.
  Graphic* g = button.targetGraphic.Get();
  ASSERT_NE(g, nullptr);
  system().Layout();
  system().PointerMove({10, 10});
  // The world is not stepped in this test, so Update is called by hand to carry the new state into
  // the tint.
  button.Update({});
  EXPECT_EQ(g->stateTint, button.highlightedColor);
  system().PointerDown({10, 10});
  button.Update({});
  EXPECT_EQ(g->stateTint, button.pressedColor);
  system().PointerUp({10, 10});
  system().PointerMove({500, 500});
  button.interactable = false;
  button.Update({});
  EXPECT_EQ(g->stateTint, button.disabledColor);
}

TEST_F(Hits, TogglesInAGroup) {
  auto& groupObject = Box("Group", 0, 0, 400, 40);
  auto& group = groupObject.AddComponent<ToggleGroup>();
  std::vector<Toggle*> toggles;
  std::vector<std::string> changes;
  for (int i = 0; i < 3; ++i) {
    auto& o = Panel("T", static_cast<float>(i) * 100, 0, 90, 40, &groupObject);
    auto& mark = Box("Mark", 0, 0, 10, 10, &o);
    auto& t = o.AddComponent<Toggle>();
    // The mark is the object that the toggle switches on and off with its state.
    t.graphic = mark.Handle();
    t.SetGroup(&group);
    t.onValueChanged.Attach([&changes, i](bool on) { changes.push_back(std::to_string(i) + (on ? "+" : "-")); });
    toggles.push_back(&t);
  }
  ClickAt({10, 10});
  ClickAt({110, 10});
  EXPECT_EQ(changes, (std::vector<std::string>{"0+", "0-", "1+"})) << "the old one goes off before the new one reports";
  EXPECT_EQ(group.ActiveToggles(), std::vector<Toggle*>{toggles[1]});
  EXPECT_FALSE(toggles[0]->graphic->ActiveSelf());
  EXPECT_TRUE(toggles[1]->graphic->ActiveSelf());

  changes.clear();
  // Without allowSwitchOff a click on the active toggle changes nothing and raises no event.
  ClickAt({110, 10});
  EXPECT_TRUE(changes.empty()) << "the last one on stays on";
  EXPECT_TRUE(toggles[1]->IsOn());
  group.allowSwitchOff = true;
  ClickAt({110, 10});
  EXPECT_EQ(changes, std::vector<std::string>{"1-"});
  EXPECT_FALSE(group.AnyTogglesOn());

  toggles[2]->SetIsOn(true);
  // Setting without notice leaves out the event but not the group's rule: toggle 2 still goes off
  // when toggle 0 comes on.
  toggles[0]->SetIsOnWithoutNotify(true);
  EXPECT_EQ(group.ActiveToggles(), std::vector<Toggle*>{toggles[0]});
}

TEST_F(Hits, KeyboardFocusTabEnterAndEscape) {
  auto& a = MakeButton("a", 0, 0);
  auto& b = MakeButton("b", 0, 50);
  auto& off = MakeButton("off", 0, 100);
  off.interactable = false;
  auto& c = MakeButton("c", 0, 150);
  // With no focus yet, the first Tab goes to the first button.
  system().Key(WidgetKey::Tab);
  EXPECT_EQ(system().Focused(), &a);
  system().Key(WidgetKey::Tab);
  system().Key(WidgetKey::Tab);
  EXPECT_EQ(system().Focused(), &c) << "Tab skips what cannot be used";
  system().Key(WidgetKey::Tab);
  EXPECT_EQ(system().Focused(), &a) << "and wraps";
  system().Key(WidgetKey::Tab, true);
  EXPECT_EQ(system().Focused(), &c);
  system().Key(WidgetKey::Enter);
  EXPECT_EQ(clicks, std::vector<std::string>{"c"});

  struct Cancel : scene::Component, CancelHandler {
    int count = 0;
    // The comma operator counts the call and then returns true.
    bool OnCancel() override { return ++count, true; }
  };
  auto& dialog = Box("Dialog", 0, 300, 100, 100);
  auto& cancel = dialog.AddComponent<Cancel>();
  // The focus is on "c", which is not inside the dialog, so the search upwards from it finds no
  // handler.
  system().Key(WidgetKey::Escape);
  EXPECT_EQ(cancel.count, 1) << "with no handler above the focus, the top-most one on screen";
  ClickAt({900, 700});
  EXPECT_EQ(system().Focused(), nullptr) << "a press on nothing drops the focus";
  (void)b;
}

TEST_F(Hits, SliderFollowsThePointerAndKeys) {
  auto& o = Panel("Slider", 100, 0, 200, 20);
  auto& fill = Box("Fill", 0, 0, 0, 0, &o);
  auto& s = o.AddComponent<Slider>();
  s.fillRect = fill.GetComponent<RectTransform>()->HandleAs<RectTransform>();
  std::vector<float> values;
  s.onValueChanged.Attach([&](float v) { values.push_back(v); });
  system().Layout();
  system().PointerDown({150, 10});
  system().PointerMove({250, 10});
  system().PointerMove({900, 10});
  system().PointerUp({900, 10});
  // The track runs from x 100 to 300, so 150 gives 50 / 200 = 0.25 and 250 gives 0.75. 900 is
  // clamped to 1, and the release there reports nothing more.
  EXPECT_EQ(values, (std::vector<float>{0.25f, 0.75f, 1.0f}));
  // The press gave the slider the focus, so the key reaches it. One press moves it by 0.1 on the
  // range 0 to 1.
  system().Key(WidgetKey::Left);
  EXPECT_FLOAT_EQ(s.Value(), 0.9f);
  // LateUpdate brings the value to the fill's transform and the layout then works out its
  // rectangle: 0.9 of 200 px is 180.
  s.LateUpdate({});
  system().Layout();
  EXPECT_NEAR(RectOf(fill).w, 180, 0.01);

  s.wholeNumbers = true;
  s.SetRange(0, 10);
  s.SetValue(3.4f);
  EXPECT_EQ(s.Value(), 3);
  // NaN passes through ordinary comparisons, so a plain clamp could let it in. Here it ends as 0,
  // the low end of the range.
  s.SetValue(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(s.Value(), 0);
}

TEST_F(Hits, SimulatedDeviceInputReachesTheWidgetsInTheNextFrame) {
  auto& in = input::Input::Of(world);
  auto& a = MakeButton("a", 0, 0);
  MakeButton("b", 0, 50);
  in.SimulatePointerMove({10, 10});
  in.SimulatePointerDown({10, 10});
  in.SimulatePointerUp({10, 10});
  EXPECT_TRUE(clicks.empty());
  // The simulated events wait until this step, which then handles the move, press and release in
  // order within one frame.
  world.Step(0.016f);
  EXPECT_EQ(clicks, std::vector<std::string>{"a"});
  EXPECT_EQ(system().Focused(), &a);
  in.SimulateKeyDown(input::Key::Tab);
  in.SimulateKeyUp(input::Key::Tab);
  in.SimulateKeyDown(input::Key::Return);
  // Tab and Return share one frame, so the focus must have moved to "b" before Return is handled.
  world.Step(0.016f);
  EXPECT_EQ(clicks, (std::vector<std::string>{"a", "b"}));
  in.SimulateTouch(input::InputEventType::TouchDown, 7, {10, 10});
  // The second finger taps button "b" while the first is still down. No click may come from it,
  // which leaves three in total.
  in.SimulateTouch(input::InputEventType::TouchDown, 8, {10, 60});
  in.SimulateTouch(input::InputEventType::TouchUp, 8, {10, 60});
  in.SimulateTouch(input::InputEventType::TouchUp, 7, {10, 10});
  world.Step(0.016f);
  EXPECT_EQ(clicks.back(), "a") << "the first finger is the pointer; a second one is ignored";
  EXPECT_EQ(clicks.size(), 3u);
}

TEST(Event, KeyedHandlersAreKeptOnceAndDetachDuringRaise) {
  Event<int> e;
  int key = 0, a = 0, b = 0;
  e.Attach(&key, [&](int v) { a += v; });
  e.Detach(&key);
  e.Attach(&key, [&](int v) { a += v; });
  e.Attach(&key, [&](int v) { a += v; });
  // Attaching again under the same key does not add a second handler, so the Invoke below adds 5
  // to a once and not twice. The earlier Detach does not stop the key from being used again.
  EXPECT_EQ(e.Count(), 1u);
  Event<int>::Token tb = 0;
  // The token is captured by reference because the handler it names is attached only on the next
  // line. Handlers run in the order they were attached, so this one removes the other while the
  // event is being raised.
  e.Attach([&](int) { e.Detach(tb); });
  tb = e.Attach([&](int v) { b += v; });
  e.Invoke(5);
  EXPECT_EQ(a, 5);
  EXPECT_EQ(b, 0) << "detached before its turn";
}

}  // namespace
}  // namespace qelvar::platform::widgets
