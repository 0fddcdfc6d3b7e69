#pragma once
// The card board's sounds (Data/Sounds/<name>.wav), played as menu sounds
// of the main menu (ui/menu/VexMenu.h); silent without a menu.

#include "ui/menu/MenuLink.h"
#include "ui/menu/VexMenu.h"

inline constexpr char kSoundTake[] = "menu/magicboard/card-take";
inline constexpr char kSoundPutOff[] = "menu/magicboard/card-put_off";
inline constexpr char kSoundSpecialPlace[] = "menu/magicboard/card-put_off-special_place";
inline constexpr char kSoundSpecialPlace2[] = "menu/magicboard/card-put_off-special_place2";
inline constexpr char kSoundWrongPlace[] = "menu/magicboard/wrong_place";
inline constexpr char kSoundRollLoop[] = "menu/magicboard/money-rollnumbers-loop";
inline constexpr char kSoundRollEnd[] = "menu/magicboard/money-end_transaction";

inline void PlayBoardSound(const char* name, bool loop = false) {
  if (VexMenu* menu = GetMainMenu()) menu->PlayMenuSound(name, loop);
}
