// The menu screen's factories of the controls (ui/menu/controls/): each
// makes its item, sets name, text and description, applies its further
// arguments and appends the item to the page.
#include "ui/menu/MenuScreen.h"
#include "ui/menu/controls/MenuBorder.h"
#include "ui/menu/controls/MenuCheckbox.h"
#include "ui/menu/controls/MenuImageButton.h"
#include "ui/menu/controls/MenuKeyBinding.h"
#include "ui/menu/controls/MenuList.h"
#include "ui/menu/controls/MenuLoadSave.h"
#include "ui/menu/controls/MenuMapTable.h"
#include "ui/menu/controls/MenuOptions.h"
#include "ui/menu/controls/MenuPickers.h"
#include "ui/menu/controls/MenuPlayerModel.h"
#include "ui/menu/controls/MenuScroller.h"
#include "ui/menu/controls/MenuServerList.h"
#include "ui/menu/controls/MenuSlider.h"
#include "ui/menu/controls/MenuTextEdit.h"

namespace {

// Returning the concrete type, not a base pointer, lets a factory pass the result straight on to
// setters that only that kind of item has.
template <class Item>
Item* Named(Item* item, const String& name, const String& text, const String& desc) {
  item->SetName(name);
  item->SetText(text);
  item->SetDesc(desc);
  return item;
}

// Appends the item to the page and returns it.
template <class Item>
Item* PlaceItem(MenuScreen& screen, Item* item) {
  // The page receives the pointer made by new. Any setup nested in the argument has already run by
  // now, so the item is complete when it joins the page.
  screen.AddItem(item);
  return item;
}

}  // namespace

// The header choice goes to the constructor, so it is fixed before the name is set. Lists carry no
// text or description, and both are set to empty strings.
MenuItemList* MenuScreen::AddList(const String& name, bool header) {
  return PlaceItem(*this, Named(new MenuItemList(header), name, "", ""));
}

// Built like AddList, but the caller gets the weapon list type back and can go on with its own
// methods.
MenuItemWeaponList* MenuScreen::AddWeaponList(const String& name, bool header) {
  return PlaceItem(*this, Named(new MenuItemWeaponList(header), name, "", ""));
}

// A border is identified by its name alone. Position and further settings are left to the caller
// through the returned pointer.
MenuItemBorder* MenuScreen::AddBorder(const String& name) {
  return PlaceItem(*this, Named(new MenuItemBorder, name, "", ""));
}

// Only the name is set here. The group joins the page empty-handed as far as this factory goes,
// and the caller completes it.
MenuItemTabGroup* MenuScreen::AddTabGroup(const String& name) {
  return PlaceItem(*this, Named(new MenuItemTabGroup, name, "", ""));
}

MenuItemScroller* MenuScreen::AddScroller(const String& name, const String& text,
                                          const String& desc, int min, int max, int value,
                                          int height) {
  auto* item = Named(new MenuItemScroller, name, text, desc);
  // The screen remembers the scroller made last. A second AddScroller on the same page replaces
  // this pointer, while both items stay on the page.
  scroller = item;
  // The range comes before the value, so SetValue runs with the new limits already in place. Keep
  // this order here and in the slider and number range factories.
  item->SetMinMax(min, max);
  item->SetValue(value);
  item->SetScrollerHeight(height);
  AddItem(item);
  return item;
}

MenuItemCheckbox* MenuScreen::AddCheckbox(const String& name, const String& text,
                                          const String& desc) {
  // No checked state is passed in, so the item starts with whatever its constructor chose until
  // the caller changes it.
  return PlaceItem(*this, Named(new MenuItemCheckbox, name, text, desc));
}

namespace {

// Shared by both slider kinds. It is a template so that the setters are looked up on the concrete
// type and that type is returned. The range and its float flag precede the value, and the two
// widths come last.
template <class Slider>
Slider* SetUpSlider(Slider* item, int min, int max, bool isFloat, int value, int sliderWidth,
                    int controlWidth) {
  item->SetMinMax(min, max, isFloat);
  item->SetValue(value);
  item->SetSliderWidth(sliderWidth);
  item->SetControlWidth(controlWidth);
  return item;
}

// Shared by the plain, password and number fields. The length limit is set before the text, so the
// initial text meets the limit that will apply to typing.
template <class Field>
Field* SetUpField(Field* item, int maxLength, const String& editText) {
  item->SetMaxLength(maxLength);
  item->SetEditText(editText);
  return item;
}

}  // namespace

MenuItemSlider* MenuScreen::AddSlider(const String& name, const String& text, const String& desc,
                                      int min, int max, bool isFloat, int value, int sliderWidth,
                                      int controlWidth) {
  // The nested calls run from the inside out: Named, then SetUpSlider, then PlaceItem. With a
  // range of 0 to 100 and a value of 50, the item gets its texts, then SetMinMax(0, 100, isFloat),
  // then SetValue(50), and only then joins the page.
  return PlaceItem(*this, SetUpSlider(Named(new MenuItemSlider, name, text, desc), min, max,
                                      isFloat, value, sliderWidth, controlWidth));
}

MenuItemSliderImage* MenuScreen::AddSliderImage(const String& name, const String& text,
                                                const String& desc, int min, int max, bool isFloat,
                                                int value, int sliderWidth, int controlWidth) {
  // The same steps as AddSlider. The image itself is not an argument, so the caller sets it on the
  // returned item.
  return PlaceItem(*this, SetUpSlider(Named(new MenuItemSliderImage, name, text, desc), min, max,
                                      isFloat, value, sliderWidth, controlWidth));
}

MenuItemTextEdit* MenuScreen::AddTextEdit(const String& name, const String& text,
                                          const String& desc, int maxLength,
                                          const String& editText) {
  // editText is the field's initial content, while text is its caption; SetUpField and Named store
  // them separately.
  return PlaceItem(*this,
                   SetUpField(Named(new MenuItemTextEdit, name, text, desc), maxLength, editText));
}

// The item is a MenuItemPassword returned through its base type. Being a MenuItemTextEdit, it is
// also found by AcceptActiveTextEdit.
MenuItemTextEdit* MenuScreen::AddPassword(const String& name, const String& text,
                                          const String& desc, int maxLength,
                                          const String& editText) {
  return PlaceItem(*this,
                   SetUpField(Named(new MenuItemPassword, name, text, desc), maxLength, editText));
}

// Also returned as its base type, so callers treat the three kinds of field alike. No numeric
// range is set here; only the length is limited.
MenuItemTextEdit* MenuScreen::AddNumEdit(const String& name, const String& text, const String& desc,
                                         int maxLength, const String& editText) {
  return PlaceItem(*this,
                   SetUpField(Named(new MenuItemNumEdit, name, text, desc), maxLength, editText));
}

MenuItemTextButtonEx* MenuScreen::AddTextButtonEx(const String& name, const String& text,
                                                  const String& desc, const String& value) {
  auto* item = Named(new MenuItemTextButtonEx, name, text, desc);
  // The caption is stored a second time as the original text, before ChangeValue runs, so the item
  // has it apart from the text that Named set.
  item->SetOriginalText(text);
  item->ChangeValue(value);
  AddItem(item);
  return item;
}

MenuItemNumRange* MenuScreen::AddNumRange(const String& name, const String& text,
                                          const String& desc, int min, int max, int value) {
  auto* item = Named(new MenuItemNumRange, name, text, desc);
  // As with AddTextButtonEx, the caption is kept as the original text before a value is given.
  item->SetOriginalText(text);
  item->SetMinMax(min, max);
  item->SetValue(value);
  AddItem(item);
  return item;
}

MenuItemImageButtonEx* MenuScreen::AddImageButtonEx(const String& name, const String& text,
                                                    const String& desc, int index) {
  auto* item = Named(new MenuItemImageButtonEx, name, text, desc);
  // The index chooses the starting entry. No images are passed here, unlike in AddImageButton.
  item->SetCurrent(index);
  AddItem(item);
  return item;
}

MenuItemImageButton* MenuScreen::AddImageButton(const String& name, const String& text,
                                                const String& desc, const String& normal,
                                                const String& highlighted, const String& pressed) {
  auto* item = Named(new MenuItemImageButton, name, text, desc);
  // The three image names are handed over together, in the order normal, highlighted, pressed.
  item->SetImages(normal, highlighted, pressed);
  AddItem(item);
  return item;
}

MenuItemKeyControl* MenuScreen::AddKeyControl(const String& name, const String& text,
                                              const String& setting1, const String& setting2,
                                              const String& primary, const String& alternate,
                                              const String& primaryEng,
                                              const String& alternateEng) {
  // Key controls take no description, so RenderDesc has no help line to draw unless one is set
  // later.
  auto* item = Named(new MenuItemKeyControl, name, text, "");
  item->SetSettings(setting1, setting2);
  item->SetPrimary(primary, primaryEng);
  item->SetAlternate(alternate, alternateEng);
  // The count is read before AddItem, so it equals the position the control is about to take. With
  // 5 items on the page it stores 5, the zero-based place of the sixth. Read after AddItem, it
  // would be one too high.
  item->SetKeyItemIndex(ItemCount());
  AddItem(item);
  return item;
}

MenuItemSimpleKeyConf* MenuScreen::AddSimpleKeyConf(const String& name, const String& key,
                                                    const String& keyEng, int messageIndex) {
  auto* item = Named(new MenuItemSimpleKeyConf, name, "", "");
  // The message index is set before the key, so it is already known when SetKey runs.
  item->SetMessageIndex(messageIndex);
  item->SetKey(key, keyEng);
  AddItem(item);
  return item;
}

// The rows are separate items made by AddKeyControl; this factory adds none itself.
MenuItemKeyList* MenuScreen::AddKeyList(const String& name, bool header) {
  auto* item = Named(new MenuItemKeyList(header), name, "", "");
  AddItem(item);
  return item;
}

MenuItemLoadSave* MenuScreen::AddLoadSave(const String& name, bool header) {
  auto* item = Named(new MenuItemLoadSave(header), name, "", "");
  AddItem(item);
  return item;
}

MenuItemColorPicker* MenuScreen::AddColorPicker(const String& name, const String& text,
                                                const String& desc) {
  auto* item = Named(new MenuItemColorPicker, name, text, desc);
  AddItem(item);
  return item;
}

MenuItemCharPicker* MenuScreen::AddCharPicker(const String& name, const String& text,
                                              const String& desc) {
  auto* item = Named(new MenuItemCharPicker, name, text, desc);
  AddItem(item);
  return item;
}

MenuItemPlayerModel* MenuScreen::AddPlayerModel(const String& name) {
  auto* item = Named(new MenuItemPlayerModel, name, "", "");
  AddItem(item);
  return item;
}

MenuItemServerList* MenuScreen::AddServerList(const String& name, const String& text,
                                              const String& desc, bool lan, bool favourites) {
  // Both flags are constructor arguments, so the kind of list is settled before the item has a
  // name or a place on the page.
  return PlaceItem(*this, Named(new MenuItemServerList(lan, favourites), name, text, desc));
}

MenuItemMapTable* MenuScreen::AddMapTable(const String& name) {
  return PlaceItem(*this, Named(new MenuItemMapTable, name, "", ""));
}

// Finishes each text field still being edited, as if Enter had been pressed in it. Password and
// number fields count too, since they derive from MenuItemTextEdit.
void MenuScreen::AcceptActiveTextEdit() {
  // The guard lives until the method returns and so spans every OnEnter call below.
  Busy guard(*this);
  // An index and a freshly read size are used because OnEnter may run code that changes the page;
  // iterators into items could be left dangling by that.
  for (size_t i = 0; i < items.size(); ++i) {
    // The cast gives null for items that are not text fields, and the test below skips them.
    auto* field = dynamic_cast<MenuItemTextEdit*>(items[i]);
    if (field && field->IsInEditMode()) field->OnEnter();
  }
}
