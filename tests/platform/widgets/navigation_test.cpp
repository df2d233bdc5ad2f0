// Arrow keys move the focus to the nearest widget that way; a list scrolls to the focused
// card; rows scrolled out of a list are not drawn; rounded panels and frames draw as such.

#include <gtest/gtest.h>

#include "platform/render/render_target.h"
#include "platform/render/renderer.h"
#include "platform/widgets/button.h"
#include "platform/widgets/layout_group.h"
#include "platform/widgets/scroll_rect.h"
#include "widget_fixture.h"

namespace qelvar::platform::widgets {
namespace {

using testing::WidgetFixture;

class Navigation : public WidgetFixture {
 protected:
  Button& At(const char* name, float x, float y, scene::SceneObject* parent = nullptr) {
    auto& o = Panel(name, x, y, 80, 40, parent);
    return o.AddComponent<Button>();
  }
  // An empty string means that nothing has the focus.
  const std::string Focused() { return system().Focused() ? system().Focused()->Object().Name() : ""; }
};

TEST_F(Navigation, ArrowsGoToTheNearestWidgetThatWay) {
  // a b c
  // d   e     (e sits lower than the others of its row)
  auto& a = At("a", 0, 0);
  At("b", 100, 0);
  At("c", 200, 0);
  At("d", 0, 100);
  // From here Left has to find "d" although it sits 30 px higher, so rows need not line up
  // exactly.
  At("e", 200, 130);
  system().Layout();
  system().SetFocus(&a);
  const std::pair<WidgetKey, const char*> walk[] = {
      {WidgetKey::Right, "b"}, {WidgetKey::Right, "c"}, {WidgetKey::Down, "e"},
      {WidgetKey::Left, "d"},  {WidgetKey::Up, "a"},    {WidgetKey::Left, "a"},  // nothing to the left: stays
  };
  // Each step starts from the widget the previous one reached, so a wrong turn also throws off the
  // steps after it.
  for (const auto& [key, expected] : walk) {
    system().Key(key);
    EXPECT_EQ(Focused(), expected);
  }
  // Up with nothing above goes back through the order, as before.
  system().Key(WidgetKey::Up);
  // "a" is the first in the order, so going back from it wraps to the last one made.
  EXPECT_EQ(Focused(), "e");
}

TEST_F(Navigation, AListScrollsToTheCardThatTakesTheFocus) {
  auto& view = Panel("View", 0, 0, 200, 100);
  auto& scroll = view.AddComponent<ScrollRect>();
  auto& content = Box("Content", 0, 0, 200, 10, &view);
  scroll.content = content.GetComponent<RectTransform>()->HandleAs<RectTransform>();
  auto& layout = content.AddComponent<VerticalLayoutGroup>();
  // The group grows the content from 10 px to five rows of 40, which is 200 px in a 100 px view.
  // The last row starts at 160, out of sight until the list scrolls.
  layout.fitContent = true;
  std::vector<Button*> rows;
  for (const char* name : {"r0", "r1", "r2", "r3", "r4"}) rows.push_back(&At(name, 0, 0, &content));
  system().Layout();
  system().SetFocus(rows[0]);
  // No layout is asked for between the presses, so moving on must work even though taking the
  // focus may already have scrolled the list.
  for (int i = 0; i < 4; ++i) system().Key(WidgetKey::Down);
  EXPECT_EQ(Focused(), "r4");
  // The focus changes the scroll offset, and this layout brings the rows' rectangles up to date
  // before they are compared.
  system().Layout();
  const Rect seen = RectOf(view), row = RectOf(rows[4]->Object());
  EXPECT_GE(row.y, seen.y);
  EXPECT_LE(row.y + row.h, seen.y + seen.h + 0.5f) << "the focused row is in view";
  EXPECT_GT(scroll.Offset().y, 0);
  // The last row has the focus, so Tab wraps to the first and the list has to scroll all the way
  // back.
  system().Key(WidgetKey::Tab);  // round to the first row
  system().Layout();
  EXPECT_EQ(Focused(), "r0");
  EXPECT_EQ(scroll.Offset().y, 0);
}

TEST_F(Navigation, RowsOutOfAListAreNotDrawnAndRoundedShapesAre) {
  render::RendererSettings rs;
  rs.width = 400;
  rs.height = 300;
  auto renderer = render::Renderer::Create(rs);
  ASSERT_TRUE(renderer);
  // The 400x300 window is smaller than the canvas reference. Without this the canvas would be
  // scaled down and the sample points would miss their shapes.
  canvas->scaleMode = Canvas::ScaleMode::ConstantPixelSize;
  auto& view = Panel("View", 0, 0, 200, 100);
  view.GetComponent<Image>()->color = {0, 0, 0, 255};
  auto& scroll = view.AddComponent<ScrollRect>();
  auto& content = Box("Content", 0, 0, 200, 1000, &view);
  scroll.content = content.GetComponent<RectTransform>()->HandleAs<RectTransform>();
  // Fifty rows of 20 px fill the content, and five of them fit the view.
  for (int i = 0; i < 50; ++i) Panel("Row", 0, static_cast<float>(i) * 20, 200, 20, &content);
  auto draw = [&] {
    renderer->BeginFrame();
    render::DrawWorld(world, *renderer);
    renderer->EndFrame();
    // Read after EndFrame, so the count belongs to the finished frame.
    return renderer->LastStats().drawCalls;
  };
  const int calls = draw();
  // The limit leaves some room above the five rows and the view's own panel, yet is far below the
  // fifty rows that exist.
  EXPECT_LT(calls, 12) << "only the rows in view are drawn";

  view.SetActive(false);
  auto& round = Panel("Round", 250, 100, 100, 100);
  round.GetComponent<Image>()->color = {255, 0, 0, 255};
  round.GetComponent<Image>()->cornerRadius = 30;
  auto& frame = Box("Frame", 250, 220, 100, 60);
  auto& outline = frame.AddComponent<Outline>();
  outline.color = {0, 255, 0, 255};
  outline.thickness = 4;
  draw();
  // draw() closes its frame, so another is begun and left open while its pixels are read. The
  // zeros below also need a default background without red or green.
  renderer->BeginFrame();
  render::DrawWorld(world, *renderer);
  EXPECT_EQ(renderer->PixelAt(300, 150).r, 255) << "the middle is filled";
  // This point is 2 px in from the panel's corner. The centre of the rounding is at (280, 130),
  // about 40 px away, which is more than the radius of 30.
  EXPECT_EQ(renderer->PixelAt(252, 102).r, 0) << "the corner is cut";
  // The frame starts at y 220 and is 4 px thick, so 221 is on its edge and 250 well inside.
  EXPECT_EQ(renderer->PixelAt(300, 221).g, 255) << "the frame's edge";
  EXPECT_EQ(renderer->PixelAt(300, 250).g, 0) << "the frame's inside is open";
}

}  // namespace
}  // namespace qelvar::platform::widgets
