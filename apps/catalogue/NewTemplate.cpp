/*
 * Turns the form's current settings into a template of five lines and saves it. Each line of the
 * path list is split into a component name and a property, the component is looked up on the form,
 * and its value text is written between tags named after the path. BuildNewTemplate and
 * FirstReplacedSetting share this lookup, so the check sees the same values as the file.
 */
#include "apps/catalogue/NewTemplate.h"

#include "framework/controls/Inspector.h"
#include "framework/controls/NxEdits.h"
#include "framework/controls/SkinControls.h"
#include "framework/rtti/TypeInfo.h"
#include "platform/fs/Files.h"
#include "platform/locale/CodePage.h"
#include "platform/locale/Format.h"

namespace vlmx {

namespace {

constexpr char16_t kRootName[] = u"vellumix3";

// Blanks and control characters (everything up to the space) removed at both ends.
WideStringView Trim(WideStringView s) {
  size_t begin = 0, end = s.size();
  while (begin < end && s[begin] <= u' ') ++begin;
  while (end > begin && s[end - 1] <= u' ') --end;
  return s.substr(begin, end - begin);
}

WideString CheckStateText(TCheckBoxState state) { return state == cbChecked ? u"cbChecked" : u"cbUnChecked"; }

// One element of line 4: the trimmed path and the value text of the component it names.
struct TNewTemplateEntry {
  // A view into the line given to EntryOf, valid only while that text lives.
  WideStringView Path;
  WideString Value;
};

TNewTemplateEntry EntryOf(TComponent* form, WideStringView line) {
  const WideStringView path = Trim(line);
  const size_t dot = path.find(u'.');
  const WideStringView componentPart = dot == WideStringView::npos ? path : path.substr(0, dot);
  const WideStringView propertyPart =
      dot == WideStringView::npos ? WideStringView() : Trim(path.substr(dot + 1));
  // A missing form or component is no error: saveinfolder.Text finds nothing and gives an element
  // with an empty value.
  const TComponent* component = form != nullptr ? form->FindComponent(WideString(componentPart)) : nullptr;
  return {path, NewTemplateValueText(component, propertyPart)};
}

}  // namespace

WideString NewTemplateValueText(const TComponent* c, WideStringView propertyPart) {
  if (c == nullptr) return {};
  // The first class that fits decides, so the order matters where one class derives from another.
  // ItemIndex is compared exactly: textsize.ItemIndex gives "7" where textsize.Value gives "16".
  if (const auto* combo = dynamic_cast<const TNxComboBoxItem*>(c))
    return propertyPart == u"ItemIndex" ? IntToStr(combo->ItemIndex()) : combo->Value();
  if (const auto* text = dynamic_cast<const TNxTextItem*>(c)) return text->Value();
  if (const auto* check = dynamic_cast<const TNxCheckBoxItem*>(c)) return CheckStateText(check->State());
  if (const auto* box = dynamic_cast<const TNxCheckBox*>(c)) return box->Checked() ? u"True" : u"False";
  if (const auto* combo = dynamic_cast<const TNxComboBox*>(c)) return combo->Text();
  if (const auto* bar = dynamic_cast<const TNxTrackBarItem*>(c)) return bar->Value();
  if (const auto* edit = dynamic_cast<const TNxButtonEdit*>(c)) return edit->Text();
  if (const auto* skinned = dynamic_cast<const TsCheckBox*>(c)) {
    // The two catalogue check boxes differ here: savetoorginalfolder.State gives cbChecked or
    // cbUnChecked, keep_structure.Checked gives True or False.
    if (SameIdent(propertyPart, u"State")) return CheckStateText(skinned->State());
    return skinned->Checked() ? u"True" : u"False";
  }
  return {};
}

void BuildNewTemplate(TComponent* form, const TStrings& pathList, TStrings& lines) {
  lines.Clear();
  lines.Add(u"<?xml version=\"1.0\" ?>");
  lines.Add(u"<!-- Vellumix 3 Settings -->");
  lines.Add(WideString(u"<DOCUMENT><") + kRootName + u">");
  WideString body;
  // All settings go into one string, since they form a single line of the file, in path list
  // order.
  for (int i = 0; i < pathList.Count(); ++i) {
    const TNewTemplateEntry entry = EntryOf(form, pathList[i]);
    body += u'<';
    body += entry.Path;
    body += u'>';
    body += entry.Value;
    body += u"</";
    body += entry.Path;
    body += u'>';
  }
  lines.Add(body);
  lines.Add(WideString(u"</") + kRootName + u"></DOCUMENT>");
}

WideString FirstReplacedSetting(TComponent* form, const TStrings& pathList) {
  for (int i = 0; i < pathList.Count(); ++i) {
    const TNewTemplateEntry entry = EntryOf(form, pathList[i]);
    // Only the flag counts; the converted text is dropped. An empty result means that every path
    // and value survives the conversion.
    bool replaced = false;
    WideToAnsi(entry.Path, replaced);
    if (!replaced) WideToAnsi(entry.Value, replaced);
    if (replaced) return WideString(entry.Path);
  }
  return WideString();
}

void WriteNewTemplate(TComponent* form, const TStrings& pathList, const WideString& fileName,
                      const WideString& templateName) {
  if (form != nullptr) {
    // Has to come before the values are read, so that an edit still open in an inspector is
    // applied and reaches the file.
    for (int i = 0; i < form->ComponentCount(); ++i)
      if (auto* inspector = dynamic_cast<TNextInspector*>(form->Components(i))) inspector->ApplyEditing();
  }
  TStringList lines;
  BuildNewTemplate(form, pathList, lines);
  lines.SaveToFile(fileName, TNewFileAccess::Like(templateName));
}

}  // namespace vlmx
