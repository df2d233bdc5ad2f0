/*
 * Holds the built-in English wording of the screens as one ordered table of key and text. The
 * table is built on the first call and handed out by reference afterwards, so callers read the
 * same entries in the same order. Plain texts are shown as they stand, while the entries with
 * numbered braces are patterns whose gaps are filled with values. A key is the link between a
 * screen, this table and the language files, whereas the English text beside it can change freely.
 */
#include "i18n/screen_texts.h"

namespace qelvar::i18n {

// The reference stays valid until the program ends, so callers may keep pointers to entries.
// Renaming a key cuts off the translations stored under the old name: they no longer replace
// anything, and CheckLanguageText notes them as unknown. Changing which placeholders a pattern
// uses makes the same check note the translations that still use the old set.
const std::vector<TextEntry>& ScreenTexts() {
  // Each key should stand here once: LanguageManager::Start keeps the first entry of a key and
  // passes over later ones without a message. Equal English texts still get keys of their own, as
  // another language may need different words: "Equipment" serves a menu entry, a button and a
  // screen title.
  static const std::vector<TextEntry> texts = {
      // The language as its own speakers call it (the language choice shows it).
      {"TEXT_LANGUAGE_NAME", "English"},
      // Login scene
      {"TEXT_GAME_TITLE", "QELVAR"},
      {"TEXT_GAME_SUBTITLE", "Heroes of the turning tide"},
      {"TEXT_CLICK_TO_START", "Click to start"},
      {"TEXT_TITLE_LOGIN_DIALOG", "Sign in"},
      {"TEXT_TITLE_REGISTER_DIALOG", "New account"},
      {"TEXT_PLACE_HOLDER_USERNAME", "Username"},
      {"TEXT_PLACE_HOLDER_PASSWORD", "Password"},
      {"TEXT_BUTTON_LOGIN", "Sign in"},
      {"TEXT_BUTTON_REGISTER", "Create account"},
      {"TEXT_BUTTON_REGISTER_OR_LOGIN", "Register or sign in"},
      {"TEXT_BUTTON_GUEST_LOGIN", "Play as guest"},
      {"TEXT_BUTTON_OPEN_REGISTER", "New here? Create an account"},
      {"TEXT_BUTTON_OPEN_LOGIN", "I have an account"},
      {"TEXT_REGISTER_DONE", "Your account is ready. Sign in with it."},
      // Shell
      {"TEXT_LOADING", "Loading..."},
      {"TEXT_BUTTON_OK", "OK"},
      {"TEXT_BUTTON_YES", "Yes"},
      {"TEXT_BUTTON_NO", "No"},
      {"TEXT_BUTTON_CANCEL", "Cancel"},
      {"TEXT_BUTTON_BACK", "Back"},
      {"TEXT_TITLE_REWARD_ITEMS_DIALOG", "You received"},
      {"TEXT_TITLE_QUIT_DIALOG", "Leave the game?"},
      {"TEXT_CONTENT_QUIT_DIALOG", "Your progress is saved."},
      {"TEXT_TITLE_SIGN_OUT_DIALOG", "Sign out?"},
      {"TEXT_CONTENT_SIGN_OUT_DIALOG", "You can sign in again at any time."},
      // Manage scene menu
      {"TEXT_MENU_HOME", "Camp"},
      {"TEXT_MENU_CHARACTERS", "Characters"},
      {"TEXT_MENU_EQUIPMENT", "Equipment"},
      {"TEXT_MENU_FORMATIONS", "Formations"},
      {"TEXT_MENU_STAGES", "Stages"},
      {"TEXT_MENU_SHOP", "Shop"},
      {"TEXT_MENU_FRIENDS", "Friends"},
      {"TEXT_MENU_SETTINGS", "Settings"},
      {"TEXT_COMING_SOON", "Soon"},
      {"TEXT_HOME_TITLE", "Your camp"},
      {"TEXT_HOME_HINT", "Pick a screen on the left. Tab and the arrow keys move, Enter picks, Escape goes back."},
      {"TEXT_HOME_TEAM", "Selected team"},
      // Cards
      {"TEXT_IN_TEAM", "In a team"},
      {"TEXT_IN_SELECTED_TEAM", "In this team"},
      {"TEXT_EQUIPPED", "Worn"},
      {"TEXT_SKILLS", "Skills"},
      {"TEXT_ATTRIBUTES", "Attributes"},
      {"TEXT_SELL_PRICE", "Sells for"},
      {"TEXT_EMPTY_LIST", "Nothing here yet"},
      {"TEXT_BUTTON_LEVEL_UP", "Level up"},
      {"TEXT_BUTTON_EVOLVE", "Evolve"},
      {"TEXT_BUTTON_SELL", "Sell"},
      {"TEXT_BUTTON_EQUIPMENT", "Equipment"},
      // Sorting and filtering the lists
      {"TEXT_SORT", "Sort"},
      {"TEXT_SORT_SELL_PRICE", "Sell price"},
      {"TEXT_FILTER_CATEGORY", "Class"},
      {"TEXT_FILTER_ALL", "All"},
      // Item screens
      {"TEXT_TITLE_LEVEL_UP_SCREEN", "Level up"},
      {"TEXT_TITLE_EVOLVE_SCREEN", "Evolve"},
      {"TEXT_TITLE_SELL_SCREEN", "Sell items"},
      {"TEXT_NOW", "Now"},
      {"TEXT_AFTER", "After"},
      {"TEXT_PICK_MATERIALS", "Pick the items to feed"},
      {"TEXT_REQUIRED_MATERIALS", "Required materials"},
      {"TEXT_OWNED_MATERIALS", "Materials you own"},
      {"TEXT_PICK_TO_SELL", "Pick the items to sell"},
      {"TEXT_TOTAL", "Total"},
      // Formations and equipment
      {"TEXT_TITLE_FORMATION_SCREEN", "Formations"},
      {"TEXT_FORMATION_HINT", "Pick a character, then a slot, or drag it there. A filled slot with nothing picked is emptied."},
      {"TEXT_FORMATION_GUIDE", "Now pick a slot"},
      {"TEXT_TITLE_EQUIPMENT_SCREEN", "Equipment"},
      {"TEXT_EQUIPMENT_HINT", "Pick a piece, then a slot, or drag it there. A worn piece with nothing picked is taken off."},
      {"TEXT_SLOT_WEAPON", "Weapon"},
      {"TEXT_SLOT_ARMOR", "Armor"},
      {"TEXT_SLOT_ACCESSORY", "Accessory"},
      // Settings
      {"TEXT_TITLE_SETTINGS", "Settings"},
      {"TEXT_SETTING_SOUND", "Sound"},
      {"TEXT_SETTING_MASTER", "Master"},
      {"TEXT_SETTING_MUSIC", "Music"},
      {"TEXT_SETTING_EFFECTS", "Effects"},
      {"TEXT_SETTING_AMBIENT", "Ambience"},
      {"TEXT_SETTING_LANGUAGE", "Language"},
      {"TEXT_SETTING_ACCOUNT", "Account"},
      {"TEXT_BUTTON_SIGN_OUT", "Sign out"},
      {"TEXT_BUTTON_QUIT", "Leave the game"},
      // Patterns of the cards and the header: {0} and {1} are filled in
      {"FORMAT_LEVEL_SHORT", "Lv. {0}"},
      {"FORMAT_LEVEL_OF_MAX", "Level {0}/{1}"},
      {"FORMAT_PLAYER_LEVEL", "Level {0}"},
      {"FORMAT_STAT_REWARD_EXP", "+{0} exp"},
      {"FORMAT_STAT_SELL_PRICE", "{0} gold"},
      {"TEXT_GAINED_EXP", "Exp gained"},
  };
  // A reference to the static table, not a copy; it is const, so no caller can change the defaults
  // for the others.
  return texts;
}

}  // namespace qelvar::i18n
