#pragma once
#include <string>
#include <string_view>

// What a name typed into a file dialog's name box asks for. The dialogs of
// every backend call this, so that each treats a typed name the same way.
struct CTypedFileName
{
    enum class EKind {
        kFile,   // choose the file `path`
        kFilter, // show the files of `folder` that match `pattern`; stay open
    };
    EKind m_kind = EKind::kFile;
    std::string m_path;    // kFile: the file to choose
    std::string m_folder;  // kFilter: the folder to show
    std::string m_pattern; // kFilter: the file-name pattern to apply
};

// Whether a file name is a pattern ("*.mid", "song?.mid") and not a name.
bool IsFileNamePattern(std::string_view name);

// Decides what the dialog does with `typed`, the full path of a name the user
// typed and confirmed (Enter or the Open/Save button).
// - A file name that is a pattern is applied as the filter: kFilter with the
//   path's folder and its file name.
// - Otherwise kFile. In an open dialog with a default extension, a file name
//   without a dot that names no existing file takes the extension: the
//   existing file whose name is the typed name, a dot and the extension in
//   any letter case (the extension as given first, then lower, then upper
//   case, then any other spelling in name order), or else the typed name,
//   a dot and the extension as given. Everything else stays as typed.
CTypedFileName ResolveTypedFileName(const std::string& typed, std::string_view defaultExt, bool openDialog);
