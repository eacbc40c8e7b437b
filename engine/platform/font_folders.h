// Where the system's fonts are installed, and the font files in those folders: what the dialog
// window's glyphs (dialog_glyphs.h) draw from.
//
// The folders, in the order they are looked in: the user's ($XDG_DATA_HOME/fonts, or
// ~/.local/share/fonts where XDG_DATA_HOME is unset), then "fonts" in each folder $XDG_DATA_DIRS
// lists (/usr/local/share and /usr/share where it is unset or empty), then ~/.fonts. Relative folders
// in the variables are passed over. The files are read from the disk, no font is opened.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// What one listing reads at most: folders nested deeper below a font folder than mostDepth are not
// entered, and the listing stops after mostEntries folder entries read in all or mostFiles font files.
struct FontFolderLimits {
    int mostDepth = 8;
    size_t mostEntries = 65536;
    size_t mostFiles = 4096;
};

// The font folders the environment gives, in order (they need not exist).
std::vector<std::string> FontFolders_Standard();

// The font files (".ttf", ".otf", ".ttc" in any case) in the folders and the folders below them: the
// folders in turn, and in each its entries sorted by name (byte order), a subfolder's files at its
// place. Symbolic links below a folder are passed over (the folder itself may be one); a folder met
// again (the same one named twice) is listed once.
std::vector<std::string> FontFolders_Files(const std::vector<std::string>& folders,
                                           const FontFolderLimits& limits = {});
