#pragma once
// The login scene: a click-to-start that resumes the stored sign-in, and the login and
// register dialogs (login, register, register-or-login, guest). Every sign-in goes to the
// game instance, which asks for a name when there is none and loads the player's data.

#include <string>
#include <vector>

#include "platform/scene/component.h"
#include "platform/scene/object_handle.h"
#include "platform/widgets/event.h"
#include "platform/widgets/input_field.h"
#include "platform/widgets/widget_actions.h"
#include "ui/ui_base.h"

namespace qelvar::platform::scene {
class JsonReader;
}
namespace qelvar::platform::widgets {
class Button;
}
namespace qelvar::service {
struct PlayerResult;
}

namespace qelvar::app {

class GameInstance;

class UIAuthentication : public ui::UIBase {
 public:
  using InputField = platform::widgets::InputField;
  using Button = platform::widgets::Button;
  platform::scene::ComponentHandle<InputField> inputUsername;
  platform::scene::ComponentHandle<InputField> inputPassword;
  platform::widgets::Event<> eventLogin;
  platform::widgets::Event<> eventRegister;
  platform::widgets::Event<> eventError;
  std::vector<platform::widgets::ActionBinding> eventLoginActions;
  std::vector<platform::widgets::ActionBinding> eventRegisterActions;
  std::vector<platform::widgets::ActionBinding> eventErrorActions;
  // Buttons wired to the four handlers when set.
  platform::scene::ComponentHandle<Button> buttonLogin;
  platform::scene::ComponentHandle<Button> buttonRegister;
  platform::scene::ComponentHandle<Button> buttonRegisterOrLogin;
  platform::scene::ComponentHandle<Button> buttonGuestLogin;
  // After a registration the other dialog gets the typed username and password.
  platform::scene::ComponentHandle<UIAuthentication> handOverTo;

  std::string Username() const;
  void SetUsername(const std::string& value);
  std::string Password() const;
  void SetPassword(const std::string& value);

  void OnClickLogin();
  void OnClickRegister();
  void OnClickRegisterOrLogin();
  void OnClickGuestLogin();
  // True while this dialog's own request is open; its buttons ignore presses then.
  bool IsBusy() const { return busy_; }

  void Awake() override;
  void Read(platform::scene::JsonReader& reader);

 private:
  template <class Op>
  void SignIn(Op operation);
  void Failed(const std::string& error);
  bool busy_ = false;
};

class LoginSceneManager : public platform::scene::Component {
 public:
  platform::scene::ComponentHandle<UIAuthentication> loginDialog;
  platform::scene::ComponentHandle<UIAuthentication> registerDialog;
  platform::scene::ObjectHandle clickStartObject;
  // The button inside clickStartObject that starts (wired to OnClickStart when set).
  platform::scene::ComponentHandle<platform::widgets::Button> buttonStart;

  // The live manager of a world; none between login scenes.
  static LoginSceneManager* Of(const platform::scene::World& world);

  void OnClickStart();
  void ShowLoginDialog();
  void HideLoginDialog();
  void ShowRegisterDialog();
  void HideRegisterDialog();
  void ShowClickStart();
  void HideClickStart();

  void Awake() override;
  void OnDestroy() override;
  void Read(platform::scene::JsonReader& reader);

 private:
  bool owner_ = false;
};

// Registers "GameInstance", "LoginSceneManager" and "UIAuthentication", and the actions
// "ShowLoginDialog", "ShowRegisterDialog" (a login-scene manager's). Idempotent.
void RegisterAppComponents();

}  // namespace qelvar::app
