#pragma once
// Every key of set.ini, section "options", with the default used where it is read. The settings
// dialog shows and restores the same defaults as the commands that use the keys, so what it
// shows is what is in force.

namespace settings {

inline constexpr char kOptionsSection[] = "options";

enum class SettingKind { Text, Number, Flag, QuotedText };

struct Setting {
    const char *key;
    SettingKind kind;
    const char *defaultValue; // flags: "1" on, "0" off
};

// Main window, first activation and close.
inline constexpr Setting kMusicRoot{"mp3dir", SettingKind::Text, ""};
// The two folders as UTF-8, where the code page cannot hold them (settings/StoredFolder.h).
inline constexpr Setting kMusicRootUtf8{"mp3dir_utf8", SettingKind::Text, ""};
inline constexpr Setting kVideoFolder{"videodir", SettingKind::Text, ""};
inline constexpr Setting kVideoFolderUtf8{"videodir_utf8", SettingKind::Text, ""};
inline constexpr Setting kTestersFlag{"trevik", SettingKind::Flag, "0"}; // read as text: only "1" is on
inline constexpr Setting kUpperCase{"albumuppercase", SettingKind::Flag, "0"};
inline constexpr Setting kYearInColumn{"yearInColumn", SettingKind::Flag, "0"};
inline constexpr Setting kBoldFont{"albumboldfont", SettingKind::Flag, "1"};
inline constexpr Setting kArtistFromTags{"artistFromID3", SettingKind::Flag, "0"};
// The lists' column widths in pixels, as the user left them, one number per column, the
// music list's year column last; unset, the window's own widths.
inline constexpr Setting kMusicColumnWidths{"music_column_widths", SettingKind::Text, ""};
inline constexpr Setting kVideoColumnWidths{"video_column_widths", SettingKind::Text, ""};

// Testers' dialog and the scan's testers' mode.
inline constexpr Setting kTestersLimitScan{"trevik_min_limit", SettingKind::Number, "20"};
inline constexpr Setting kTestersLimitDialog{"trevik_min_limit", SettingKind::Number, "20"};

// Album scan.
inline constexpr Setting kMinLimitScan{"min_limit", SettingKind::Number, "10"};
inline constexpr Setting kSeparatorGroupAlbum{"separator_G_A", SettingKind::QuotedText, "  \\  "};
// Threads that list folders and fetch files ahead of the scan and the clip listing, for network
// shares; 1 reads everything on the command's own thread.
inline constexpr Setting kReadAheadJobs{"readahead_jobs", SettingKind::Number, "8"};
// Folders with no MP3, WMA or Ogg Vorbis file are read from a FLAC, M4A, Opus, WavPack, APE or
// DSF file; off, they get dashes.
inline constexpr Setting kReadMoreFormats{"read_more_formats", SettingKind::Flag, "1"};

// Exports.
inline constexpr Setting kMusicHtmlName{"mp3list_name_htm", SettingKind::Text, "mp3list.htm"};
inline constexpr Setting kVideoHtmlName{"videolist_name_htm", SettingKind::Text, "VideoList.htm"};
inline constexpr Setting kMusicTextName{"mp3list_name_txt", SettingKind::Text, "mp3List.txt"};
inline constexpr Setting kVideoTextName{"videolist_name_txt", SettingKind::Text, "VideoList.txt"};
// Unset, the lists go to the home folder with a final separator (settings::defaultSaveDir()).
inline constexpr Setting kSaveDir{"save_dir", SettingKind::Text, ""};
inline constexpr Setting kTextSeparator{"separator", SettingKind::QuotedText, " | "};
inline constexpr Setting kMusicSheetName{"mp3workbookname", SettingKind::Text, "mp3"};
inline constexpr Setting kVideoSheetName{"videoworkbookname", SettingKind::Text, "Video"};
inline constexpr Setting kCheckExcel{"checkexcel", SettingKind::Flag, "0"};

} // namespace settings
