#pragma once

#include <QIcon>
#include <QImage>
#include <QString>
#include <span>

#include "ResourceIds.h"

// The user interface as data: the menu, the accelerators, the toolbar, the string table, the
// pictures and the version record. Texts are in French; an ampersand marks a mnemonic, a tab
// separates a menu item from its shortcut text, and a line break separates a command's
// status-bar prompt from its tooltip.
namespace Resources {

struct SubMenu;

struct MenuItem {
    int command;                       // Ids::ID_SEPARATOR for a separator or a submenu
    const char* text;                  // UTF-8; null for a separator
    const SubMenu* submenu = nullptr;  // a submenu of that title in place of the item
};

struct SubMenu {
    std::span<const MenuItem> items;
    // The items form one exclusive choice: each is checkable, and checking one unchecks the
    // others.
    bool exclusive = false;
};

struct Popup {
    const char* title;
    std::span<const MenuItem> items;
};

struct Accelerator {
    const char* keys;  // QKeySequence portable text
    int command;
};

struct VersionEntry {
    const char* key;
    const char* value;
};

std::span<const Popup> MainMenu();
std::span<const Accelerator> Accelerators();
// Toolbar buttons in order; Ids::ID_SEPARATOR marks a separator, which takes no picture.
std::span<const int> ToolbarButtons();
// Bitmap 128: one 16 x 15 picture per button, separators left out, on a transparent ground.
QImage ToolbarBitmap();
QIcon ProgramIcon();

// Text of a string-table entry, or a null QString when the table has none.
QString String(int id);
// The status-bar prompt and the tooltip of a command (before and after the line break).
QString Prompt(int command);
QString Tooltip(int command);

// Document string 128: window title, document name, type name, filter name, extension,
// file-type id and file-type name, separated by line breaks.
QString DocumentField(int field);

inline constexpr const char* FILE_VERSION = "1, 0, 0, 1";
inline constexpr const char* PRODUCT_NAME = "vandrel";
// The version as the About box and --version both show it: the version record's text.
inline constexpr const char* VERSION_LINE = "vandrel version 1, 0, 0, 1";
// Short enough for its line in the About box at the dialog font.
inline constexpr const char* LEGAL_NOTICE = "© 2026 les auteurs de vandrel";
std::span<const VersionEntry> VersionStrings();

}  // namespace Resources
