/*
 * Loads scenes, templates and screens from small test files and checks the objects, references and
 * log lines that result. Probe is the measuring tool: it reads one field of each reference kind
 * and notes in Awake whether its target was already there. The suite registers it under the type
 * name the files use, which has to happen before anything is loaded. Each test has its own world,
 * so what one loads is not seen by the next.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/core/log.h"
#include "platform/scene/camera.h"
#include "platform/scene/component_registry.h"
#include "platform/scene/world.h"

namespace qelvar::platform::scene {
namespace {

struct Probe : Component {
  float speed = 1;
  std::string label;
  ObjectHandle target;
  ComponentHandle<Camera> camera;
  std::vector<ObjectHandle> slots;
  std::vector<ComponentHandle<Camera>> cameras;
  bool targetKnownAtAwake = false;
  void Read(JsonReader& r) {
    // The current value is passed as the fallback, so a missing or faulty field leaves the speed
    // at 1.
    speed = r.Float("speed", speed);
    label = r.String("label");
    r.ObjectRef("target", target);
    r.ComponentRef("camera", camera, "Camera");
    r.ObjectRefList("slots", slots);
    r.ComponentRefList("cameras", cameras, "Camera");
  }
  // The result is stored because the test can only look after the load, when the reference would
  // be resolved in any case.
  void Awake() override { targetKnownAtAwake = target.IsAlive(); }
};

class Loading : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ComponentRegistry::Register<Probe>("Probe"); }
  World world{{.contentDir = QELVAR_TEST_DATA_DIR "/scene"}};
};

TEST_F(Loading, BuildsObjectsComponentsAndReferences) {
  ASSERT_TRUE(world.LoadScene("arena"));
  EXPECT_EQ(world.SceneName(), "arena");
  SceneObject* hero = world.Find("Hero");
  ASSERT_NE(hero, nullptr);
  EXPECT_EQ(hero->Local().position, (Vec3{1, 0, 2}));
  EXPECT_FLOAT_EQ(hero->Local().rotationY, 90);
  ASSERT_NE(hero->Find("Weapon"), nullptr);

  auto* probe = hero->GetComponent<Probe>();
  ASSERT_NE(probe, nullptr);
  EXPECT_FLOAT_EQ(probe->speed, 2.5f);
  EXPECT_EQ(probe->target.Get(), world.Find("Foe/Body")) << "reference into a template instance";
  EXPECT_TRUE(probe->targetKnownAtAwake) << "references are resolved before Awake";
  ASSERT_TRUE(probe->camera.IsAlive());
  EXPECT_FLOAT_EQ(probe->camera->pitch, 45);
  // The main camera and the referenced one must be the same component, not two with equal
  // settings.
  EXPECT_EQ(Camera::Main(world), probe->camera.Get());
  ASSERT_EQ(probe->slots.size(), 2u);
  EXPECT_EQ(probe->slots[0].Get(), hero->Find("Weapon"));
  EXPECT_EQ(probe->slots[1].Get(), world.Find("Foe/Hat"));
  ASSERT_EQ(probe->cameras.size(), 1u);
  EXPECT_EQ(probe->cameras[0].Get(), probe->camera.Get());
}

TEST_F(Loading, TemplatesResolveFromTheirOwnRootAndNest) {
  SceneObject* foe = world.Instantiate("foe");
  ASSERT_NE(foe, nullptr);
  // The second copy becomes a child of the first, so two objects called Body exist below foe. A
  // lookup that started anywhere but at the copy's own root could find the wrong one.
  SceneObject* second = world.Instantiate("foe", foe);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->Parent(), foe);
  EXPECT_EQ(foe->GetComponent<Probe>()->target.Get(), foe->Find("Body"));
  EXPECT_EQ(second->GetComponent<Probe>()->target.Get(), second->Find("Body")) << "each copy refers to its own";
  ASSERT_NE(second->Find("Body"), nullptr);
  ASSERT_NE(second->Find("Body")->GetComponent<Probe>(), nullptr);
  EXPECT_EQ(second->Find("Body")->GetComponent<Probe>()->target.Get(), second) << "\".\" is the template's root";
  ASSERT_NE(foe->Find("Hat"), nullptr);
  EXPECT_EQ(foe->Find("Hat")->Local().position, (Vec3{0, 2, 0}));
}

TEST_F(Loading, ALoadReplacesTheSceneButKeepsPersistentObjects) {
  ASSERT_TRUE(world.LoadScene("arena"));
  auto& keeper = world.CreateObject("Keeper");
  auto& kept = world.CreateObject("Child", &keeper);
  world.DontDestroyOnLoad(kept);  // keeps its whole top-level object
  ASSERT_NE(world.Find("Hero"), nullptr);
  // A handle can still be asked after the load has destroyed the object; a plain pointer would
  // dangle.
  ObjectHandle oldHero = world.Find("Hero")->Handle();
  std::string loaded;
  // Set after the first load, so the name can only come from the second one.
  world.SetSceneLoadedCallback([&](const std::string& name) { loaded = name; });

  ASSERT_TRUE(world.LoadScene("arena"));
  EXPECT_FALSE(oldHero.IsAlive());
  EXPECT_NE(world.Find("Hero"), nullptr);
  // The address is compared, so the child must be the very same object and not one built again.
  EXPECT_EQ(world.Find("Keeper/Child"), &kept);
  EXPECT_EQ(loaded, "arena");
  // Two cameras here would mean that the first arena had been left in place.
  EXPECT_EQ(world.FindComponents<Camera>().size(), 1u);
}

TEST_F(Loading, InsideAFrameTheLoadWaitsForItsEnd) {
  struct Loader : Component {
    bool sawHero = false;
    void Update(const FrameTime&) override {
      World().LoadScene("arena");
      // Looks right after the request, in the same Update, when the scene must not have changed
      // yet.
      sawHero = World().Find("Hero") != nullptr;
    }
  };
  auto& loader = world.CreateObject("Loader").AddComponent<Loader>();
  // The load clears away ordinary objects. Without this the loader would go too, and reading
  // sawHero after the step would touch freed memory.
  world.DontDestroyOnLoad(loader.Object());
  world.Step(0.1f);
  EXPECT_FALSE(loader.sawHero);
  EXPECT_NE(world.Find("Hero"), nullptr);
}

TEST_F(Loading, FaultsAreReportedByFileAndPointerAndTheRestLoads) {
  core::LogCapture capture({.silenceStderr = true});
  // The load as a whole succeeds: faults are logged one by one and cost only the part they are in.
  ASSERT_TRUE(world.LoadScene("broken"));
  // A line names the file, then the place as a JSON pointer with indexes counted from 0, then the
  // fault. For example, /objects/0/components/1/speed is the speed of the first object's second
  // component.
  for (const char* expected : {
           "scenes/broken.json /objects/0/components/0/type: unknown component type 'NoSuchThing'",
           "scenes/broken.json /objects/0/components/1/speed: expected a number, found string",
           "scenes/broken.json /objects/0/components/1/target: no object 'Nowhere/Else'",
           "scenes/broken.json /objects/0/components/2: missing field 'type'",
           "scenes/broken.json /objects/1/prefab: no template 'missing'",
           "scenes/broken.json /objects/2/position: number out of range",
           "scenes/broken.json /objects/3: expected an object",
           "templates nested too deep",
       })
    EXPECT_TRUE(capture.Contains(core::LogLevel::Error, expected)) << expected;
  EXPECT_TRUE(capture.Contains(core::LogLevel::Warning, "scenes/broken.json /objects/2/colour: unknown field"));

  SceneObject* a = world.Find("A");
  ASSERT_NE(a, nullptr);
  // The unknown type and the entry without a type produce no component, so only the Probe with the
  // faulty fields remains.
  ASSERT_EQ(a->GetComponents<Probe>().size(), 1u);
  EXPECT_FLOAT_EQ(a->GetComponent<Probe>()->speed, 1) << "a faulty field keeps its default";
  ASSERT_NE(world.Find("C"), nullptr);
  EXPECT_EQ(world.Find("C")->Local().position.z, 0) << "a number beyond a float's range keeps the default";
  EXPECT_EQ(world.Find("B"), nullptr);
}

TEST_F(Loading, ScreensGoUnderTheirParentAndReachTheWorldByAbsolutePaths) {
  ASSERT_TRUE(world.LoadScene("arena"));
  auto& canvas = world.CreateObject("Canvas");
  // Returns the screen's top-level objects, which are attached to the given parent.
  auto objects = world.LoadScreen("hud", &canvas);
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0]->Parent(), &canvas);
  ASSERT_NE(world.Find("Canvas/Health"), nullptr);
  ASSERT_NE(world.Find("Canvas/Menu"), nullptr);
  ASSERT_NE(world.Find("Canvas/Health")->GetComponent<Probe>(), nullptr);
  // The target lies outside the screen, so a lookup that starts only from the screen's own objects
  // would not find it.
  EXPECT_EQ(world.Find("Canvas/Health")->GetComponent<Probe>()->target.Get(), world.Find("Hero/Weapon"));
  // The lookup by path finds the menu although it is inactive.
  EXPECT_FALSE(world.Find("Canvas/Menu")->ActiveSelf());
}

TEST_F(Loading, NamesCannotLeaveTheirFolder) {
  core::LogCapture capture({.silenceStderr = true});
  // The first and fourth names spell a route back to the existing arena scene, so they are refused
  // for their form and not because a file is missing. The same rule holds for all three kinds of
  // load.
  for (const char* name : {"../scenes/arena", "/etc/passwd", "", "prefabs/../arena", "a\\b"}) {
    EXPECT_FALSE(world.LoadScene(name)) << name;
    EXPECT_EQ(world.Instantiate(name), nullptr) << name;
    EXPECT_TRUE(world.LoadScreen(name).empty()) << name;
  }
  EXPECT_FALSE(world.LoadScene("no_such_scene"));
  // A well-formed name with no file behind it also returns false, and the log names what was asked
  // for.
  EXPECT_TRUE(capture.Contains(core::LogLevel::Error, "no_such_scene"));
}

}  // namespace
}  // namespace qelvar::platform::scene
