// Class information of the persistent classes of platform/core, which can't include the rtti
// headers themselves.
#include "platform/core/StringList.h"
#include "platform/rtti/ClassInfo.h"

const TClassInfo& TStrings::StaticClassInfo() {
  static const TClassInfo info(u"TStrings", &TPersistent::StaticClassInfo());
  return info;
}

const TClassInfo& TStringList::StaticClassInfo() {
  static const TClassInfo info(u"TStringList", &TStrings::StaticClassInfo());
  return info;
}
