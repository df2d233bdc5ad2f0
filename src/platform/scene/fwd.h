#pragma once
// The types of platform/scene, named for headers that only point at them.

namespace qelvar::platform::scene {

class Camera;
class Component;
template <class T>
class ComponentHandle;
class ComponentRegistry;
class JsonReader;
class ObjectHandle;
class Routine;
class RoutineHandle;
class SceneObject;
class World;
class WorldSystem;
struct Transform;
struct Vec2;
struct Vec3;
struct WorldSettings;

// The layer's internals that its public headers name (friends, opaque pointers).
namespace detail {
struct LoadContext;
struct Loader;
struct RoutineState;
}  // namespace detail

}  // namespace qelvar::platform::scene
