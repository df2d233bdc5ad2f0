/*
 * Drives panels through creation, showing and hiding, then the history that switches between them,
 * then a window dragged by the pointer. Panels write their show and hide events into a shared log,
 * so the tests can check the order of events as well as the final visibility. The history fixture
 * builds on the panel fixture and empties that log once its setup is done. The dragging fixture
 * stands apart: it sends pointer input through the world's widget system and reads back the laid
 * out rectangle.
 */
#include "ui/ui_base.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/anim/animator.h"
#include "platform/core/log.h"
#include "platform/scene/world.h"
#include "platform/widgets/canvas.h"
#include "platform/widgets/canvas_group.h"
#include "platform/widgets/image.h"
#include "platform/widgets/rect_transform.h"
#include "platform/widgets/widget_system.h"
#include "ui/ui_animator_extension.h"
#include "ui/ui_draggable.h"
#include "ui/ui_history_manager.h"

namespace qelvar::ui {
namespace {

using platform::widgets::Image;
using platform::widgets::RectTransform;

// Collects the events of several panels in the order they are raised. The handlers keep a pointer
// to this object, so it must stay at one address while a watched panel can still raise events.
struct Log {
  std::vector<std::string> lines;
  void Watch(UIBase& panel, const std::string& name) {
    panel.eventShow.Attach([this, name] { lines.push_back("show " + name); });
    panel.eventHide.Attach([this, name] { lines.push_back("hide " + name); });
  }
};

class Panels : public ::testing::Test {
 protected:
  // The flag and the log handlers are set before Awake runs, because Awake itself shows or hides
  // the panel and raises the first event. Attached later, the log would miss that event.
  UIBase& MakePanel(const char* name, bool hideOnAwake = false) {
    auto& o = world.CreateObject(name);
    auto panel = std::make_unique<UIBase>();
    panel->hideOnAwake = hideOnAwake;
    log.Watch(*panel, name);
    auto& ref = static_cast<UIBase&>(o.AttachComponent(std::move(panel), false));
    ref.Awake();
    return ref;
  }
  scene::World world;
  Log log;
};

TEST_F(Panels, CreationShowsOrHidesAndRaisesTheEvent) {
  auto& shown = MakePanel("A");
  auto& hidden = MakePanel("B", true);
  EXPECT_TRUE(shown.IsVisible());
  EXPECT_FALSE(hidden.IsVisible());
  EXPECT_FALSE(hidden.Object().ActiveSelf()) << "without a root the panel's own object goes";
  EXPECT_EQ(log.lines, (std::vector<std::string>{"show A", "hide B"}));
}

// An explicit Show made before Awake must survive it. Otherwise code that opens a panel right
// after building it would see the panel vanish on creation.
TEST_F(Panels, ShowBeforeCreationWinsOverHideOnAwake) {
  auto& o = world.CreateObject("Early");
  auto panel = std::make_unique<UIBase>();
  panel->hideOnAwake = true;
  auto& ref = static_cast<UIBase&>(o.AttachComponent(std::move(panel), false));
  ref.Show();
  ref.Awake();
  EXPECT_TRUE(ref.IsVisible());
}

TEST_F(Panels, ARootAndAnExtensionTakeOverShowing) {
  auto& o = world.CreateObject("Panel");
  auto& rootObject = world.CreateObject("Root", &o);
  // A stand-alone extension that just remembers the last request and touches no object, so a
  // change in the root could only come from the panel itself.
  struct Ext : BaseUIExtension {
    bool shown = false;
    void Show() override { shown = true; }
    void Hide() override { shown = false; }
    bool IsVisible() const override { return shown; }
  };
  auto& panel = o.AddComponent<UIBase>();
  // The root is set after the panel was created, and the following Hide already uses it: the child
  // goes inactive while the panel's own object stays active.
  panel.root = rootObject.Handle();
  panel.Hide();
  EXPECT_FALSE(rootObject.ActiveSelf());
  EXPECT_TRUE(o.ActiveSelf());
  // The extension arrives after the panel, and the next Show must find it and link it back through
  // its ui pointer.
  auto& ext = o.AddComponent<Ext>();
  panel.Show();
  EXPECT_EQ(ext.ui, &panel);
  EXPECT_TRUE(ext.shown);
  EXPECT_FALSE(rootObject.ActiveSelf()) << "the extension shows, the root stays as it was";
  EXPECT_TRUE(panel.IsVisible());
}

TEST_F(Panels, TheAnimatorExtensionDrivesTheShowParameterAndKeepsTheRoot) {
  auto& o = world.CreateObject("Animated");
  auto& animator = o.AddComponent<platform::anim::Animator>();
  auto controller = std::make_shared<platform::anim::AnimatorController>();
  // The parameter starts at 0, so reading true after the first frame proves that showing the panel
  // set it.
  controller->parameters.push_back({"Show", platform::anim::ParameterType::Bool, 0});
  animator.controller = controller;
  // The extension is added before the panel, so it is already on the object when the panel is
  // created and first shown.
  o.AddComponent<UIAnimatorExtension>();
  auto& panel = o.AddComponent<UIBase>();
  world.Step(0.01f);
  EXPECT_TRUE(animator.GetBool("Show"));
  panel.Hide();
  world.Step(0.01f);
  EXPECT_FALSE(animator.GetBool("Show"));
  EXPECT_FALSE(panel.IsVisible());
  EXPECT_TRUE(o.ActiveSelf()) << "the animation hides it, not the root";

  // Capturing the log turns a silent no-op into something testable: a missing animator must not
  // even cause a warning.
  platform::core::LogCapture capture({.silenceStderr = true});
  auto& bare = world.CreateObject("NoAnimator");
  bare.AddComponent<UIAnimatorExtension>();
  bare.AddComponent<UIBase>();
  world.Step(0.01f);
  EXPECT_TRUE(capture.Lines().empty()) << "without an animator it does nothing";
}

TEST_F(Panels, GraphicsAlphaAndEnableReachOnlyActiveDescendants) {
  auto& panel = MakePanel("P");
  auto& a = panel.Object().AddComponent<Image>();
  auto& child = world.CreateObject("C", &panel.Object());
  auto& b = child.AddComponent<Image>();
  b.color = {10, 20, 30, 255};
  auto& off = world.CreateObject("Off", &panel.Object());
  auto& c = off.AddComponent<Image>();
  // The third image is switched off through its object, so it must keep alpha 255 and stay enabled
  // through the calls below.
  off.SetActive(false);
  panel.SetGraphicsAlpha(0);
  EXPECT_EQ(a.color.a, 0);
  EXPECT_EQ(b.color, (platform::render::Color{10, 20, 30, 0})) << "colour kept, alpha set";
  EXPECT_EQ(c.color.a, 255);
  // The argument runs from 0 to 1 while the colour stores a byte, so 1 becomes 255.
  panel.SetGraphicsAlpha(1);
  EXPECT_EQ(b.color.a, 255);
  panel.SetEnableGraphics(false);
  EXPECT_FALSE(a.enabled);
  EXPECT_FALSE(b.enabled);
  EXPECT_TRUE(c.enabled);
}

// Three hidden panels and two marker objects around a history manager. One marker is active while
// the default entry is showing, the other while it is not.
class History : public Panels {
 protected:
  void SetUp() override {
    a = &MakePanel("A", true);
    b = &MakePanel("B", true);
    def = &MakePanel("Default", true);
    atDefault = &world.CreateObject("AtDefault");
    away = &world.CreateObject("Away");
    auto& o = world.CreateObject("History");
    auto manager = std::make_unique<UIHistoryManager>();
    // The entry and both object lists are filled in before Awake, which already shows the default
    // entry and switches the markers.
    manager->defaultEntry = def->HandleAs<UIBase>();
    manager->showingObjectsWhenStayAtDefaultEntry = {atDefault->Handle()};
    manager->hiddingObjectsWhenStayAtDefaultEntry = {away->Handle()};
    history = &static_cast<UIHistoryManager&>(o.AttachComponent(std::move(manager), false));
    history->Awake();
    // Creating the panels and the manager raised events of their own. Dropping them lets each test
    // compare the log from its first call on.
    log.lines.clear();
  }
  UIBase *a, *b, *def;
  scene::SceneObject *atDefault, *away;
  UIHistoryManager* history;
};

// Next hides the current panel before it shows the new one, and Back does the same in reverse.
// After A and B, one Back returns to A, and a second empties the history and brings the default
// entry back, which is not itself listed in ShownUis.
TEST_F(History, NextNextBack) {
  EXPECT_TRUE(def->IsVisible()) << "creation shows the default entry";
  EXPECT_TRUE(atDefault->ActiveSelf());
  EXPECT_FALSE(away->ActiveSelf());
  history->Next(a);
  history->Next(b);
  history->Back();
  EXPECT_EQ(log.lines, (std::vector<std::string>{"hide Default", "show A", "hide A", "show B", "hide B", "show A"}));
  EXPECT_FALSE(atDefault->ActiveSelf());
  EXPECT_TRUE(away->ActiveSelf());
  history->Back();
  EXPECT_TRUE(def->IsVisible());
  EXPECT_TRUE(history->ShownUis().empty());
  EXPECT_TRUE(atDefault->ActiveSelf());
}

// Back on an empty history raises the default entry's show event again although that panel is
// already visible. A null panel leaves the log untouched.
TEST_F(History, EmptyBackShowsTheDefaultAndNextWithoutPanelDoesNothing) {
  history->Next(nullptr);
  EXPECT_TRUE(log.lines.empty());
  history->Back();
  EXPECT_EQ(log.lines, std::vector<std::string>{"show Default"});
  EXPECT_TRUE(history->ShownUis().empty());
}

class Dragging : public ::testing::Test {
 protected:
  Dragging() {
    // Set before the widget system is first used, so the tests run without a display. The last
    // argument replaces a value already in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    auto& canvasObject = world.CreateObject("Canvas");
    canvasObject.AddComponent<platform::widgets::Canvas>();
    other = &world.CreateObject("Other", &canvasObject);
    window = &world.CreateObject("Window", &canvasObject);
    auto& rt = window->AddComponent<RectTransform>();
    // With anchors and pivot at zero, the anchored position is the window's corner on screen, so
    // it starts as the rectangle 100, 100, 200, 100 and the expected numbers can be read directly.
    rt.anchorMin = rt.anchorMax = rt.pivot = {0, 0};
    rt.sizeDelta = {200, 100};
    rt.anchoredPosition = {100, 100};
    window->AddComponent<Image>();
    group = &window->AddComponent<platform::widgets::CanvasGroup>();
    drag = &window->AddComponent<UIDraggable>();
    system().SetScreenSize({1280, 720});
    system().Layout();
  }
  platform::widgets::WidgetSystem& system() { return platform::widgets::WidgetSystem::Of(world); }
  // Lays out first, because a drag changes the transform and the screen rectangle has to be
  // computed again from it.
  platform::render::Rect Rect() {
    system().Layout();
    return window->GetComponent<RectTransform>()->ScreenRect();
  }
  scene::World world;
  scene::SceneObject *other, *window;
  platform::widgets::CanvasGroup* group;
  UIDraggable* drag;
};

// The press at 110, 110 grabs the window 10 units in from its corner on both axes, so moving to
// 160, 130 puts the corner at 150, 120. The far move is limited to 1280 - 200 = 1080 across and to
// 0 on the other axis.
TEST_F(Dragging, FollowsThePointerFadesAndStaysOnScreen) {
  system().PointerDown({110, 110});
  system().PointerMove({160, 130});
  EXPECT_FLOAT_EQ(group->alpha, 0.7f);
  EXPECT_EQ(Rect(), (platform::render::Rect{150, 120, 200, 100})) << "the grab point stays under the pointer";
  system().PointerMove({2000, -500});
  EXPECT_EQ(Rect(), (platform::render::Rect{1080, 0, 200, 100})) << "kept inside the screen";
  system().PointerUp({2000, -500});
  EXPECT_FLOAT_EQ(group->alpha, 1);

  window->GetComponent<RectTransform>()->sizeDelta = {2000, 100};
  // Called for its layout, so that KeepInScreen works with the new width. The right-hand limit
  // would be 1280 - 2000 = -720, and the lower bound of 0 has to win.
  Rect();
  drag->KeepInScreen();
  EXPECT_EQ(Rect().x, 0) << "a window wider than the screen is pinned at 0";
}

TEST_F(Dragging, APressBringsTheWindowToTheFront) {
  auto& canvasObject = *window->Parent();
  // Detaching and attaching again moves the other object to the end of the children, in front of
  // the window. The assertion after it makes sure the press has something to change.
  other->SetParent(nullptr);
  other->SetParent(&canvasObject);
  ASSERT_EQ(canvasObject.Child(1), other);
  system().PointerDown({150, 150});
  system().PointerUp({150, 150});
  EXPECT_EQ(canvasObject.Child(1), window);
}

}  // namespace
}  // namespace qelvar::ui
