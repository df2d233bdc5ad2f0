/*
 * Reads the settings of data items and lists that don't depend on the element type, so the
 * templates can share one compiled copy. A key that is absent leaves the member at its current
 * value.
 */
#include "platform/scene/json_reader.h"
#include "ui/ui_data_item.h"
#include "ui/ui_list.h"

namespace qelvar::ui {

void UIDataItem<void>::ReadDataItem(scene::JsonReader& reader) {
  ReadBase(reader);
  if (reader.Has("selectedObject")) reader.ObjectRef("selectedObject", selectedObject);
  if (reader.Has("emptyInfoObject")) reader.ObjectRef("emptyInfoObject", emptyInfoObject);
  // Names must match exactly. An unknown one is reported and the mode stays as it was.
  // UIDataItemList sets the mode again in SetListItem, so this value doesn't last for its
  // elements.
  if (reader.Has("clickMode")) {
    std::string mode = reader.String("clickMode");
    if (mode == "Default") {
      clickMode = UIDataItemClickMode::Default;
    } else if (mode == "Selection") {
      clickMode = UIDataItemClickMode::Selection;
    } else if (mode == "Disable") {
      clickMode = UIDataItemClickMode::Disable;
    } else {
      reader.Error("clickMode", "unknown value '" + mode + "'");
    }
  }
}

void UIList<void>::ReadListBase(scene::JsonReader& reader) {
  ReadBase(reader);
  limitSelection = reader.Int("limitSelection", limitSelection);
  selectable = reader.Bool("selectable", selectable);
  multipleSelection = reader.Bool("multipleSelection", multipleSelection);
}

void ReadListObjects(scene::JsonReader& reader, scene::ObjectHandle& emptyInfo, scene::ObjectHandle& container,
                     std::string& entryPrefab) {
  if (reader.Has("emptyInfoObject")) reader.ObjectRef("emptyInfoObject", emptyInfo);
  if (reader.Has("container")) reader.ObjectRef("container", container);
  // May stay empty, for a list whose elements come from entryFactory.
  entryPrefab = reader.String("entryPrefab", entryPrefab);
}

}  // namespace qelvar::ui
