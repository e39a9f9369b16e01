#pragma once

// Numbers of the program's resources and commands. 100 to 32771 are the program's own; 57344
// and up are the standard ids of the classic document-window commands, kept so that every
// command, string and control keeps one number throughout the program.
namespace Ids {

constexpr int IDD_ABOUTBOX = 100;
constexpr int IDR_MAINFRAME = 128;
constexpr int IDD_PARAMETERS = 130;
constexpr int ID_PARAMETERS = 32771;
constexpr int ID_FILE_EXPORT_IMAGE = 32800;
constexpr int ID_MIDI_INPUT = 32772;
constexpr int ID_MIDI_VIRTUAL = 32773;
constexpr int ID_MIDI_NONE = 32774;
constexpr int ID_MIDI_PORT = 32775;
constexpr int ID_VIEW_FULL_SCREEN = 32776;
constexpr int ID_MIDI_LEARN = 32777;
constexpr int ID_MIDI_UNLEARN = 32778;
constexpr int ID_MIDI_SOFT_TAKEOVER = 32779;
constexpr int ID_EDIT_RESET_FERN = 32780;
constexpr int ID_VIEW_TRANSFORMATIONS = 32781;
constexpr int ID_MIDI_BINDINGS = 32782;
constexpr int ID_VIEW_FIT = 32790;
constexpr int ID_VIEW_RENDER_POINTS = 32791;
constexpr int ID_VIEW_RENDER_DENSITY = 32792;
constexpr int ID_MIDI_PRESETS = 32794;
constexpr int ID_VIEW_RENDER_SETTINGS = 32793;
constexpr int ID_VIEW_OUTPUT_WINDOW = 32796;
constexpr int ID_VIEW_OUTPUT_BLACKOUT = 32797;
constexpr int ID_VIEW_OUTPUT_FREEZE = 32798;
// Affichage › Écran de sortie: one item per screen; the first id also names the submenu.
constexpr int ID_VIEW_OUTPUT_SCREEN_FIRST = 32810;
constexpr int ID_VIEW_OUTPUT_SCREEN_LAST = 32825;
// Affichage › Taille de la sortie and Cadrage de la sortie.
constexpr int ID_VIEW_OUTPUT_SIZE_SCREEN = 32826;
constexpr int ID_VIEW_OUTPUT_SIZE_720 = 32827;
constexpr int ID_VIEW_OUTPUT_SIZE_1080 = 32828;
constexpr int ID_VIEW_OUTPUT_SIZE_2160 = 32829;
constexpr int ID_VIEW_OUTPUT_FRAME_VIEW = 32830;
constexpr int ID_VIEW_OUTPUT_FRAME_FIGURE = 32831;
constexpr int ID_MIDI_OSC = 32795;

constexpr int AFX_IDS_APP_TITLE = 57344;
constexpr int AFX_IDS_IDLEMESSAGE = 57345;

constexpr int ID_FILE_NEW = 57600;
constexpr int ID_FILE_OPEN = 57601;
constexpr int ID_FILE_CLOSE = 57602;
constexpr int ID_FILE_SAVE = 57603;
constexpr int ID_FILE_SAVE_AS = 57604;
constexpr int ID_FILE_PAGE_SETUP = 57605;
constexpr int ID_FILE_PRINT_SETUP = 57606;
constexpr int ID_FILE_PRINT = 57607;
constexpr int ID_FILE_PRINT_DIRECT = 57608;
constexpr int ID_FILE_PRINT_PREVIEW = 57609;
constexpr int ID_FILE_MRU_FILE1 = 57616;
constexpr int ID_FILE_MRU_FILE4 = 57619;
constexpr int ID_FILE_MRU_FILE16 = 57631;
constexpr int ID_EDIT_COPY = 57634;
constexpr int ID_EDIT_CUT = 57635;
constexpr int ID_EDIT_PASTE = 57637;
constexpr int ID_EDIT_UNDO = 57643;
constexpr int ID_EDIT_REDO = 57644;
constexpr int ID_APP_ABOUT = 57664;
constexpr int ID_APP_EXIT = 57665;
constexpr int ID_NEXT_PANE = 57680;
constexpr int ID_PREV_PANE = 57681;

constexpr int ID_SEPARATOR = 0;
constexpr int ID_INDICATOR_EXT = 59136;
constexpr int ID_INDICATOR_CAPS = 59137;
constexpr int ID_INDICATOR_NUM = 59138;
constexpr int ID_INDICATOR_SCRL = 59139;
constexpr int ID_INDICATOR_OVR = 59140;
constexpr int ID_INDICATOR_REC = 59141;

constexpr int ID_VIEW_TOOLBAR = 59392;
constexpr int ID_VIEW_STATUS_BAR = 59393;
constexpr int AFX_IDW_TOOLBAR = 59392;
constexpr int AFX_IDW_STATUS_BAR = 59393;

constexpr int AFX_IDS_PREVIEW_CLOSE = 61445;

}  // namespace Ids
