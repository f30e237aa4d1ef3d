#pragma once
// Script menus: the runtime's own model of the menus a title builds (titles
// and items with check marks, dimmed states and Ctrl-key shortcuts), turned
// into the main window's menu bar when the script asks for it.
#include <cstdint>

#include "script_types.h"

enum { MENU_MAX_MENUS = 64, MENU_TEXT_MAX = 127, MENU_MAX_ITEMS = 255 };

// Start-up: the menu "File" with the item "Quit" (Ctrl+Q), drawn.
void menu_init();
// Shutdown: disposes the built bar and every menu.
void menu_dispose_all();
// The text of the built bar's item that carries the command id; 0 when
// found, non-zero when no item carries it.
int16_t menu_item_text_for_command(int32_t command_id, PString *out);
// Installs the built bar again (when a menu opens).
void menu_reinstall_bar();
// Rebuilds the platform menu bar from the model.
void menu_draw_menus();
// Registers the menu statements, properties and functions.
void menu_register_handlers();

// The model, for tests and the debugger.
int16_t menu_count();
