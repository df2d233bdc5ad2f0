/*
 * Checks where the layout puts widgets and what the renderer then draws. Canvas settings and the
 * window size give a scale, anchors and pivots place each rectangle inside its parent, and layout
 * groups and scroll views move their children. Tests set these inputs, run a layout and compare
 * the results with screen rectangles worked out by hand. Changes take effect at the next layout,
 * so a test that scrolls or moves something runs another before it reads rectangles. The last test
 * samples pixels of a drawn frame to check order, transparency and clipping.
 */
#include <gtest/gtest.h>

#include "platform/render/renderer.h"
#include "platform/render/render_target.h"
#include "platform/widgets/canvas_group.h"
#include "platform/widgets/layout_group.h"
#include "platform/widgets/scroll_rect.h"
#include "platform/widgets/text.h"
#include "widget_fixture.h"
#include "support/case_name.h"

namespace qelvar::platform::widgets {
namespace {

using testing::WidgetFixture;

// Both expected rectangles are in screen pixels, after scaling, while the test sets the panel up
// in canvas units.
struct WindowCase {
  const char* what;
  Vec2 screen;
  // 0 takes the scale from the window's width, 1 from its height.
  float match;
  Rect corner;   // 200x100 panel pinned 10 px from the top-right corner
  Rect margins;  // stretched child with 20 px margins inside the panel
};

class LayoutAtWindowSize : public WidgetFixture, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(LayoutAtWindowSize, AnchorsPivotAndScale) {
  const auto& c = GetParam();
  canvas->matchWidthOrHeight = c.match;
  auto& panel = world.CreateObject("Panel", canvasObject);
  auto& rt = panel.AddComponent<RectTransform>();
  // The y axis runs down, so {1, 0} is the top-right corner. With the pivot there too, the offset
  // {-10, 10} moves the panel inwards: its right edge is at 1280 - 10 = 1270 and its left at 1070.
  rt.anchorMin = rt.anchorMax = {1, 0};
  rt.pivot = {1, 0};
  rt.sizeDelta = {200, 100};
  rt.anchoredPosition = {-10, 10};
  auto& inner = world.CreateObject("Inner", &panel);
  auto& irt = inner.AddComponent<RectTransform>();
  irt.Stretch();
  // On a stretched child sizeDelta is added to the parent's size: 200 - 40 = 160 wide, which
  // leaves 20 on either side.
  irt.sizeDelta = {-40, -40};
  system().SetScreenSize(c.screen);
  system().Layout();
  EXPECT_EQ(RectOf(panel), c.corner) << c.what;
  EXPECT_EQ(RectOf(inner), c.margins) << c.what;
}

// The canvas reference is 1280x720. At 640x720 the width gives scale 0.5, so the panel starts at
// 640 - 210 * 0.5 = 535, and the height gives scale 1, so it starts at 640 - 210 = 430. At double
// size both ratios are 2, so the match makes no difference there.
INSTANTIATE_TEST_SUITE_P(TwoSizes, LayoutAtWindowSize,
                         ::testing::Values(WindowCase{.what = "reference size",
                                                      .screen = {1280, 720},
                                                      .match = 0.5f,
                                                      .corner = {1070, 10, 200, 100},
                                                      .margins = {1090, 30, 160, 60}},
                                           WindowCase{.what = "double size doubles everything",
                                                      .screen = {2560, 1440},
                                                      .match = 0.5f,
                                                      .corner = {2140, 20, 400, 200},
                                                      .margins = {2180, 60, 320, 120}},
                                           WindowCase{.what = "narrow window matched on width",
                                                      .screen = {640, 720},
                                                      .match = 0.0f,
                                                      .corner = {535, 5, 100, 50},
                                                      .margins = {545, 15, 80, 30}},
                                           WindowCase{.what = "narrow window matched on height",
                                                      .screen = {640, 720},
                                                      .match = 1.0f,
                                                      .corner = {430, 10, 200, 100},
                                                      .margins = {450, 30, 160, 60}}), ::qelvar::support::CaseName<WindowCase>);

TEST_F(WidgetFixture, ConstantPixelSizeIgnoresTheWindow) {
  canvas->scaleMode = Canvas::ScaleMode::ConstantPixelSize;
  auto& box = Box("Box", 10, 10, 50, 50);
  // Twice the reference size, which would double the box if the canvas still scaled with the
  // window.
  system().SetScreenSize({2560, 1440});
  system().Layout();
  EXPECT_EQ(RectOf(box), (Rect{10, 10, 50, 50}));
}

TEST_F(WidgetFixture, LocalScaleScalesAboutThePivot) {
  auto& box = Box("Box", 100, 100, 50, 50);
  box.Local().scale = {2, 2, 1};
  box.GetComponent<RectTransform>()->pivot = {0.5f, 0.5f};
  // The position places the pivot, now the centre, so the middle of the box has to be given.
  // Doubled to 100 px around 125, it starts at 75.
  box.GetComponent<RectTransform>()->anchoredPosition = {125, 125};
  system().Layout();
  EXPECT_EQ(RectOf(box), (Rect{75, 75, 100, 100}));
}

TEST_F(WidgetFixture, MovingByPivotSurvivesTheNextLayoutAtAnyScale) {
  auto& marker = Box("Marker", 0, 0, 40, 20);
  auto& rt = *marker.GetComponent<RectTransform>();
  // Bottom centre, as y runs down.
  rt.pivot = {0.5f, 1};
  system().SetScreenSize({2560, 1440});
  system().Layout();
  // The target is in screen pixels, so the scale is needed to turn it into canvas units. Without
  // that the next layout would put the marker somewhere else. At scale 2 the marker is 80x40, so
  // its corner is at 1000 - 40 = 960 and 500 - 40 = 460.
  rt.MovePivotTo({1000, 500}, CanvasScaleOf(marker));
  system().Layout();
  EXPECT_EQ(RectOf(marker), (Rect{960, 460, 80, 40})) << "bottom centre on the point, at scale 2";
}

TEST_F(WidgetFixture, VerticalHorizontalAndGridLayouts) {
  auto& list = Box("List", 0, 0, 300, 500);
  auto& v = list.AddComponent<VerticalLayoutGroup>();
  v.padding = {10, 10, 10, 10};
  v.spacing = 5;
  // The odd position shows that the group places its children regardless of where they were.
  auto& a = Box("A", 999, 999, 50, 30, &list);
  auto& hidden = Box("Hidden", 0, 0, 50, 30, &list);
  hidden.SetActive(false);
  auto& b = Box("B", 0, 0, 50, 40, &list);
  auto& row = Box("Row", 400, 0, 500, 60);
  auto& h = row.AddComponent<HorizontalLayoutGroup>();
  h.spacing = 10;
  // Leaves the children at their own size, so the row only places them: the second starts at 400 +
  // 100 + 10 = 510.
  h.controlChildSize = false;
  auto& r1 = Box("R1", 0, 0, 100, 20, &row);
  auto& r2 = Box("R2", 0, 0, 50, 20, &row);
  auto& grid = Box("Grid", 0, 600, 330, 100);
  auto& g = grid.AddComponent<GridLayoutGroup>();
  g.cellSize = {100, 40};
  g.cellSpacing = {10, 10};
  // Three cells with two gaps need 320 px of the 330, and a fourth would need 430, so it goes to a
  // second row at 600 + 40 + 10 = 650. Two rows and one gap make the height 90.
  g.fitContent = true;
  std::vector<scene::SceneObject*> cells;
  for (int i = 0; i < 4; ++i) cells.push_back(&Box("Cell", 0, 0, 1, 1, &grid));
  system().Layout();
  EXPECT_EQ(RectOf(a), (Rect{10, 10, 280, 30})) << "children fill the width, stack from the top";
  // Top padding 10, first child 30 and spacing 5 give 45. A counted hidden child would push this
  // one further down.
  EXPECT_EQ(RectOf(b), (Rect{10, 45, 280, 40})) << "inactive children take no room";
  EXPECT_EQ(RectOf(r1), (Rect{400, 0, 100, 20}));
  EXPECT_EQ(RectOf(r2), (Rect{510, 0, 50, 20}));
  EXPECT_EQ(RectOf(*cells[2]), (Rect{220, 600, 100, 40})) << "three columns fit 330 px";
  EXPECT_EQ(RectOf(*cells[3]), (Rect{0, 650, 100, 40}));
  EXPECT_EQ(RectOf(grid).h, 90) << "fitContent grows the grid to two rows";
}

TEST_F(WidgetFixture, ScrollRectClampsAndMovesItsContent) {
  auto& view = Panel("View", 0, 0, 200, 100);
  auto& content = Box("Content", 0, 0, 200, 0, &view);
  auto& layout = content.AddComponent<VerticalLayoutGroup>();
  // The content starts with no height and grows to its ten rows of 30 px. The scroll range depends
  // on that height.
  layout.fitContent = true;
  for (int i = 0; i < 10; ++i) Panel("Item", 0, 0, 10, 30, &content);
  auto& scroll = view.AddComponent<ScrollRect>();
  scroll.content = content.GetComponent<RectTransform>()->HandleAs<RectTransform>();
  system().Layout();
  EXPECT_EQ(scroll.Limits().y, 200) << "300 px of items in a 100 px view";
  system().Scroll({50, 50}, -2);  // two steps towards the user: down the list
  system().Layout();
  // Two steps move 80 px, so one step is 40.
  EXPECT_EQ(scroll.Offset().y, 80);
  EXPECT_EQ(RectOf(content).y, -80);
  system().Scroll({50, 50}, -100);
  system().Layout();
  EXPECT_EQ(scroll.Offset().y, 200) << "never past the end";
  scroll.SetVerticalNormalized(0.5f);
  // Half of the 200 px range. The middle is the same from either end, so this does not show which
  // end is 0.
  EXPECT_EQ(scroll.Offset().y, 100);
}

TEST_F(WidgetFixture, DrawsInChildOrderWithGroupAlphaAndScrollClip) {
  render::RendererSettings rs;
  // The same size as the canvas reference, so canvas units and pixels agree at the points sampled
  // below.
  rs.width = 1280;
  rs.height = 720;
  auto renderer = render::Renderer::Create(rs);
  ASSERT_TRUE(renderer);
  auto& back = Panel("Back", 0, 0, 200, 200);
  back.GetComponent<Image>()->color = {255, 0, 0, 255};
  auto& front = Panel("Front", 100, 100, 200, 200);
  front.GetComponent<Image>()->color = {0, 0, 255, 255};
  auto& faded = Panel("Faded", 400, 0, 100, 100);
  faded.GetComponent<Image>()->color = {0, 255, 0, 255};
  faded.AddComponent<CanvasGroup>().alpha = 0;
  auto& view = Panel("View", 600, 0, 100, 100);
  view.GetComponent<Image>()->color = {0, 0, 0, 255};
  view.AddComponent<ScrollRect>();
  // Reaches far beyond its 100 px view, so without clipping it would cover the sample at x 750.
  auto& spill = Panel("Spill", 0, 0, 300, 300, &view);
  spill.GetComponent<Image>()->color = {255, 255, 0, 255};
  // A background unlike any of the panels, so a sample of this colour shows that nothing was drawn
  // there.
  renderer->BeginFrame(Color{10, 10, 10, 255});
  render::DrawWorld(world, *renderer);
  EXPECT_EQ(renderer->PixelAt(50, 50), (Color{255, 0, 0, 255}));
  EXPECT_EQ(renderer->PixelAt(150, 150), (Color{0, 0, 255, 255})) << "the later sibling is on top";
  EXPECT_EQ(renderer->PixelAt(450, 50), (Color{10, 10, 10, 255})) << "alpha 0 hides the subtree";
  EXPECT_EQ(renderer->PixelAt(650, 50), (Color{255, 255, 0, 255}));
  EXPECT_EQ(renderer->PixelAt(750, 50), (Color{10, 10, 10, 255})) << "a scroll view clips its content";
}

}  // namespace
}  // namespace qelvar::platform::widgets
