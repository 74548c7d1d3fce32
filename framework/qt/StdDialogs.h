#pragma once
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <string>
#include <string_view>

// Qt's message boxes and file dialogs, in the forms the framework asks for.

enum class EQtMessageButtons { kOk, kYesNoCancel, kYesNo, kOkCancel };
enum class EQtMessageAnswer { kOk, kCancel, kYes, kNo };

// A modal message box with the given icon, caption and buttons.
EQtMessageAnswer ShowMessageBox(QWidget* owner, QMessageBox::Icon icon, const QString& caption, const QString& text,
                                EQtMessageButtons buttons);

// Turns the framework's filter text "Name(*.ext)|*.ext|...||" into Qt's name
// filters, one per entry. A pattern "*.*" means every file, as Qt's "*".
QStringList NameFiltersOf(std::string_view filter);

struct CQtFileDialogRequest
{
    bool m_open = true;             // an open dialog; else a save dialog
    QString m_title;                // empty for the platform's default
    QString m_defaultSuffix;        // added to a typed name that has none (see ResolveTypedFileName)
    QString m_fileName;             // the proposed name or path
    QString m_folder;               // shown first unless fileName is a full path; empty: the working folder
    std::string m_filter;           // the framework's filter text
    bool m_mustExist = false;       // open: the file must exist
    bool m_folderMustExist = false; // the chosen file's folder must exist
    bool m_confirmOverwrite = false;
    bool m_nativeDialog = true; // false in tests: the native dialog can't be driven
};

// The warning for a chosen file whose folder does not exist, where the
// request wants an existing one; nothing when the choice may stand.
std::optional<QString> MissingFolderWarning(const CQtFileDialogRequest& request, const QString& chosen);

// Runs the file dialog modally. Returns the chosen path, or nothing on Cancel.
// A typed name goes through the framework's ResolveTypedFileName: a pattern
// ("*.mid") becomes the filter and the dialog stays open; in an open dialog,
// "lower" finds an existing "lower.mid" in any letter case.
std::optional<QString> RunFileDialog(QWidget* owner, const CQtFileDialogRequest& request);
