/*
 * Runs the login screen: a click on start tries to resume the stored sign-in, and when that is
 * refused the player gets dialogs to log in, register or enter as a guest. Dialogs and scene
 * manager both call the game service held by GameInstance and hand a signed-in player to its
 * OnGameServiceLogin, which takes over from there. An answer may come inside the call or after the
 * scene has gone, so callbacks reach their component through a handle that they check on arrival.
 * The end of the code registers the components and the two actions that widgets can start by name.
 */
#include "app/login_scene.h"

#include "app/game_instance.h"
#include "platform/core/log.h"
#include "platform/scene/component_registry.h"
#include "platform/scene/json_reader.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "platform/widgets/button.h"
#include "platform/widgets/widget_system.h"
#include "service/base_game_service.h"
#include "service/game_service_result.h"

namespace qelvar::app {

using platform::widgets::InvokeActions;

// ---- the dialogs

std::string UIAuthentication::Username() const { return inputUsername ? inputUsername->GetText() : std::string(); }
// Without an input field the value is dropped, and Username() reads as empty.
void UIAuthentication::SetUsername(const std::string& value) {
  if (InputField* f = inputUsername.Get()) f->SetText(value);
}
std::string UIAuthentication::Password() const { return inputPassword ? inputPassword->GetText() : std::string(); }
void UIAuthentication::SetPassword(const std::string& value) {
  if (InputField* f = inputPassword.Get()) f->SetText(value);
}

// Tells the shell first, then the code listeners, then the actions from the screen file. It reads
// World(), so it needs a dialog that still exists; the callbacks check that before calling.
void UIAuthentication::Failed(const std::string& error) {
  if (GameInstance* instance = GameInstance::Of(World())) instance->OnGameServiceError(error);
  eventError.Invoke();
  InvokeActions(eventErrorActions);
}

// The common path of the three ways to sign in, which differ only in the operation sent. A click
// while a call is out, or without a service, does nothing.
template <class Op>
void UIAuthentication::SignIn(Op operation) {
  GameInstance* instance = GameInstance::Of(World());
  service::BaseGameService* service = instance ? instance->gameService : nullptr;
  if (busy_ || !service) return;
  // Set before the call, because a local back end answers inside it and clears the flag there; set
  // afterwards, it would stay true and block the dialog.
  busy_ = true;
  auto self = HandleAs<UIAuthentication>();
  service->Call(
      std::move(operation),
      [self, instance](const service::PlayerResult& result) {
        // Cleared before the login is passed on, since that step may destroy the dialog.
        if (UIAuthentication* dialog = self.Get()) dialog->busy_ = false;
        instance->OnGameServiceLogin(result);
        // The sign-in may have changed the scene and taken the dialog with it.
        if (UIAuthentication* dialog = self.Get()) {
          dialog->eventLogin.Invoke();
          InvokeActions(dialog->eventLoginActions);
        }
      },
      [self, instance](const std::string& error) {
        // With the dialog gone there are no events left to raise, but the player still hears of
        // the error through the instance.
        UIAuthentication* dialog = self.Get();
        if (!dialog) {
          instance->OnGameServiceError(error);
          return;
        }
        dialog->busy_ = false;
        dialog->Failed(error);
      });
}

void UIAuthentication::OnClickLogin() {
  SignIn(service::op::Login{.username = Username(), .password = Password()});
}

void UIAuthentication::OnClickRegisterOrLogin() {
  SignIn(service::op::RegisterOrLogin{.username = Username(), .password = Password()});
}

// The instance is needed before SignIn looks it up, because the device id comes from it.
void UIAuthentication::OnClickGuestLogin() {
  GameInstance* instance = GameInstance::Of(World());
  if (!instance) return;
  SignIn(service::op::GuestLogin{.deviceId = instance->DeviceId()});
}

// Kept apart from SignIn because success here must not reach OnGameServiceLogin: the player still
// has to log in with the new account. It shares busy_ with the sign-ins, so the two cannot overlap
// in one dialog.
void UIAuthentication::OnClickRegister() {
  GameInstance* instance = GameInstance::Of(World());
  service::BaseGameService* service = instance ? instance->gameService : nullptr;
  if (busy_ || !service) return;
  busy_ = true;
  auto self = HandleAs<UIAuthentication>();
  // Copied before the call, so that the other dialog receives what was registered even if the
  // fields are edited while the answer is under way.
  const std::string username = Username(), password = Password();
  // A registration signs nobody in.
  service->Call(
      service::op::Register{.username = username, .password = password},
      [self, username, password](const service::PlayerResult&) {
        UIAuthentication* dialog = self.Get();
        if (!dialog) return;
        dialog->busy_ = false;
        // Fills in the linked dialog, so the player need not type the name and password again. The
        // link is optional; the events below are raised either way.
        if (UIAuthentication* other = dialog->handOverTo.Get()) {
          other->SetUsername(username);
          other->SetPassword(password);
        }
        dialog->eventRegister.Invoke();
        InvokeActions(dialog->eventRegisterActions);
      },
      [self, instance](const std::string& error) {
        UIAuthentication* dialog = self.Get();
        if (!dialog) {
          instance->OnGameServiceError(error);
          return;
        }
        dialog->busy_ = false;
        dialog->Failed(error);
      });
}

void UIAuthentication::Awake() {
  // Every button is optional: the same class serves as login and as register dialog, and the
  // buttons its screen file gives it decide which it is.
  if (Button* b = buttonLogin.Get()) b->onClick.Attach(this, [this] { OnClickLogin(); });
  if (Button* b = buttonRegister.Get()) b->onClick.Attach(this, [this] { OnClickRegister(); });
  if (Button* b = buttonRegisterOrLogin.Get()) b->onClick.Attach(this, [this] { OnClickRegisterOrLogin(); });
  if (Button* b = buttonGuestLogin.Get()) b->onClick.Attach(this, [this] { OnClickGuestLogin(); });
  // Enter in the password field signs in (or registers, in the register dialog).
  if (InputField* f = inputPassword.Get())
    f->onSubmit.Attach(this, [this](const std::string&) {
      // The login button decides first, so a dialog with both buttons logs in. With neither of
      // them Enter does nothing, even if a guest button is present.
      if (buttonLogin.Get()) {
        OnClickLogin();
      } else if (buttonRegister.Get()) {
        OnClickRegister();
      }
    });
  UIBase::Awake();
}

// Keys missing from the screen file leave their handles empty, and the code above treats an empty
// handle as a part the dialog does not have.
void UIAuthentication::Read(platform::scene::JsonReader& reader) {
  ReadBase(reader);
  if (reader.Has("inputUsername")) reader.ComponentRef("inputUsername", inputUsername, "InputField");
  if (reader.Has("inputPassword")) reader.ComponentRef("inputPassword", inputPassword, "InputField");
  platform::widgets::ReadActions(reader, "eventLogin", eventLoginActions);
  platform::widgets::ReadActions(reader, "eventRegister", eventRegisterActions);
  platform::widgets::ReadActions(reader, "eventError", eventErrorActions);
  if (reader.Has("buttonLogin")) reader.ComponentRef("buttonLogin", buttonLogin, "Button");
  if (reader.Has("buttonRegister")) reader.ComponentRef("buttonRegister", buttonRegister, "Button");
  if (reader.Has("buttonRegisterOrLogin"))
    reader.ComponentRef("buttonRegisterOrLogin", buttonRegisterOrLogin, "Button");
  if (reader.Has("buttonGuestLogin")) reader.ComponentRef("buttonGuestLogin", buttonGuestLogin, "Button");
  if (reader.Has("handOverTo")) reader.ComponentRef("handOverTo", handOverTo, "UIAuthentication");
}

// ---- the scene

LoginSceneManager* LoginSceneManager::Of(const platform::scene::World& world) {
  return world.Service<LoginSceneManager>();
}

void LoginSceneManager::Awake() {
  // A second manager removes its own object and leaves before it attaches anything or becomes the
  // owner, so the first stays registered.
  if (LoginSceneManager* other = Of(World()); other && other != this) {
    World().Destroy(Object());
    return;
  }
  // Tells OnDestroy that this manager made the registration; a duplicate never sets it and so
  // cannot withdraw the first one's entry.
  owner_ = true;
  World().Provide<LoginSceneManager>(this);
  if (auto* b = buttonStart.Get()) b->onClick.Attach(this, [this] { OnClickStart(); });
  // The opening state: both dialogs hidden and the start prompt up, whatever the scene file left
  // active.
  HideLoginDialog();
  HideRegisterDialog();
  ShowClickStart();
}

// A login scene loaded again after a sign-out must find no stale manager.
void LoginSceneManager::OnDestroy() {
  if (owner_ && Of(World()) == this) World().Provide<LoginSceneManager>(nullptr);
}

void LoginSceneManager::OnClickStart() {
  GameInstance* instance = GameInstance::Of(World());
  service::BaseGameService* service = instance ? instance->gameService : nullptr;
  // Hidden before the call: a local back end answers inside it, and may change the scene.
  HideClickStart();
  // The prompt comes back, so that the player can try again after the error message.
  if (!service) {
    if (instance) instance->OnGameServiceError("ERROR_NOT_AVAILABLE");
    ShowClickStart();
    return;
  }
  // The failure callback may outlive this scene, so it holds a handle to the manager; the success
  // callback needs only the instance.
  auto self = HandleAs<LoginSceneManager>();
  service->Call(
      service::op::ValidateLoginToken{.refreshToken = true},
      [instance](const service::PlayerResult& result) { instance->OnGameServiceLogin(result); },
      [self](const std::string& error) {
        // Having no sign-in to resume is an ordinary case, as on a first run, so it is logged as
        // information and leads to the login dialog instead of an error message.
        platform::core::LogInfo(std::string("No stored sign-in to resume: ").append(error));
        if (LoginSceneManager* manager = self.Get()) manager->ShowLoginDialog();
      });
}

namespace {

// The first field of a dialog takes the keyboard as the dialog opens.
void FocusField(platform::scene::World& world, const platform::scene::ComponentHandle<UIAuthentication>& dialog) {
  // Does nothing without a widget system, a dialog or a username field. A field that is not active
  // in the scene is passed over, so the keyboard never goes to something hidden; callers therefore
  // show the dialog first.
  auto* system = world.FindSystem<platform::widgets::WidgetSystem>();
  UIAuthentication* d = dialog.Get();
  if (!system || !d) return;
  if (auto* field = d->inputUsername.Get(); field && field->Object().ActiveInHierarchy()) system->SetFocus(field);
}

}  // namespace

// Hides the register dialog first, so that only one of the two is up; ShowRegisterDialog does the
// same the other way round.
void LoginSceneManager::ShowLoginDialog() {
  HideRegisterDialog();
  if (UIAuthentication* d = loginDialog.Get()) d->Show();
  FocusField(World(), loginDialog);
}
void LoginSceneManager::HideLoginDialog() {
  if (UIAuthentication* d = loginDialog.Get()) d->Hide();
}
void LoginSceneManager::ShowRegisterDialog() {
  HideLoginDialog();
  if (UIAuthentication* d = registerDialog.Get()) d->Show();
  FocusField(World(), registerDialog);
}
void LoginSceneManager::HideRegisterDialog() {
  if (UIAuthentication* d = registerDialog.Get()) d->Hide();
}
// The object is made active before its button takes the focus.
void LoginSceneManager::ShowClickStart() {
  if (auto* o = clickStartObject.Get()) o->SetActive(true);
  // Enter starts, as a click does.
  if (auto* system = World().FindSystem<platform::widgets::WidgetSystem>(); system && buttonStart.Get())
    system->SetFocus(buttonStart.Get());
}
void LoginSceneManager::HideClickStart() {
  if (auto* o = clickStartObject.Get()) o->SetActive(false);
}

void LoginSceneManager::Read(platform::scene::JsonReader& reader) {
  if (reader.Has("loginDialog")) reader.ComponentRef("loginDialog", loginDialog, "UIAuthentication");
  if (reader.Has("registerDialog")) reader.ComponentRef("registerDialog", registerDialog, "UIAuthentication");
  if (reader.Has("clickStartObject")) reader.ObjectRef("clickStartObject", clickStartObject);
  if (reader.Has("buttonStart")) reader.ComponentRef("buttonStart", buttonStart, "Button");
}

// Has to run before a scene file that names these components or actions is read, as they are
// looked up by the names given here.
void RegisterAppComponents() {
  using platform::scene::ComponentRegistry;
  ComponentRegistry::Register<GameInstance>("GameInstance");
  ComponentRegistry::Register<LoginSceneManager>("LoginSceneManager");
  ComponentRegistry::Register<UIAuthentication>("UIAuthentication");
  // Turns a manager method into a widget action. The manager is looked for on the target object
  // itself, not through the world, so a screen file must aim the action at the object that carries
  // it; otherwise a warning with the object's path is logged and nothing happens. The text
  // argument is ignored.
  auto onManager = [](void (LoginSceneManager::*call)()) {
    return [call](platform::scene::SceneObject& target, const std::string&) {
      if (LoginSceneManager* m = target.GetComponent<LoginSceneManager>()) {
        (m->*call)();
      } else {
        platform::core::LogWarning(std::string("'").append(target.Path()).append("' has no login-scene manager"));
      }
    };
  };
  // With these names a screen file can move between the dialogs by itself, for instance by listing
  // ShowLoginDialog under eventRegister to return to the login after a registration.
  platform::widgets::WidgetActions::Register("ShowLoginDialog", onManager(&LoginSceneManager::ShowLoginDialog));
  platform::widgets::WidgetActions::Register("ShowRegisterDialog",
                                             onManager(&LoginSceneManager::ShowRegisterDialog));
}

}  // namespace qelvar::app
