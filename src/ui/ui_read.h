#pragma once
// Reading the widget references of a screen file: a missing key leaves the reference empty.

#include <string_view>
#include <vector>

#include "platform/scene/json_reader.h"
#include "platform/widgets/widget_actions.h"

namespace qelvar::ui {

template <class T>
void ReadRef(platform::scene::JsonReader& reader, std::string_view key, platform::scene::ComponentHandle<T>& out,
             std::string_view typeName) {
  if (reader.Has(key)) reader.ComponentRef(key, out, typeName);
}

inline void ReadObject(platform::scene::JsonReader& reader, std::string_view key,
                       platform::scene::ObjectHandle& out) {
  if (reader.Has(key)) reader.ObjectRef(key, out);
}

inline void ReadEventActions(platform::scene::JsonReader& reader, std::string_view key,
                             std::vector<platform::widgets::ActionBinding>& out) {
  platform::widgets::ReadActions(reader, key, out);
}

}  // namespace qelvar::ui
