#include "framework/qt/StdDialogs.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>

#include "framework/core/TypedFileName.h"
#include "framework/qt/QtText.h"

namespace
{

std::string PathBytes(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

QString PathText(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// Qt's file dialog, but a pattern typed into the name box filters the list
// instead of being returned as a name.
class CFileDialog : public QFileDialog
{
public:
    CFileDialog(QWidget* owner, const QString& title, const CQtFileDialogRequest& request)
        : QFileDialog(owner, title), m_request(request)
    {}

    // Sets the filters of the request; a pattern the user applied comes last.
    void SetFilters()
    {
        m_filters = NameFiltersOf(m_request.m_filter);
        if (!m_filters.isEmpty())
            setNameFilters(m_filters);
    }

    // Shows the files of folder that match pattern: the request's entry with
    // exactly this pattern, or an entry of its own.
    void ApplyPattern(const QString& folder, const QString& pattern)
    {
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            setDirectory(folder);
        QStringList filters = m_filters;
        QString entry;
        for (const QString& filter : filters)
            if (filter.endsWith(QLatin1Char('(') + pattern + QLatin1Char(')')))
                entry = filter;
        if (entry.isEmpty()) {
            entry = pattern;
            filters.append(entry);
        }
        if (filters != nameFilters())
            setNameFilters(filters);
        selectNameFilter(entry);
    }

    void accept() override
    {
        // Only Qt's own dialog has a name box that can stay open; a native
        // one has closed already, and RunFileDialog opens it again.
        if (findChild<QLineEdit*>() != nullptr) {
            const QStringList chosen = selectedFiles();
            if (chosen.size() == 1) {
                const CTypedFileName typed = ResolveTypedFileName(
                    PathBytes(chosen.front()), PathBytes(m_request.m_defaultSuffix), m_request.m_open);
                if (typed.m_kind == CTypedFileName::EKind::kFilter) {
                    ApplyPattern(PathText(typed.m_folder), PathText(typed.m_pattern));
                    return;
                }
            }
        }
        QFileDialog::accept();
    }

private:
    const CQtFileDialogRequest& m_request;
    QStringList m_filters;
};

} // namespace

EQtMessageAnswer ShowMessageBox(QWidget* owner, QMessageBox::Icon icon, const QString& caption, const QString& text,
                                EQtMessageButtons buttons)
{
    QMessageBox box(icon, caption, text, QMessageBox::NoButton, owner);
    switch (buttons) {
    case EQtMessageButtons::kOk:
        box.setStandardButtons(QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
        break;
    case EQtMessageButtons::kYesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::Cancel);
        break;
    case EQtMessageButtons::kYesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        break;
    case EQtMessageButtons::kOkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Cancel);
        break;
    }
    switch (box.exec()) {
    case QMessageBox::Ok:
        return EQtMessageAnswer::kOk;
    case QMessageBox::Yes:
        return EQtMessageAnswer::kYes;
    case QMessageBox::No:
        return EQtMessageAnswer::kNo;
    default:
        // The close box of a Yes/No box counts as No, of the others as Cancel.
        return buttons == EQtMessageButtons::kYesNo ? EQtMessageAnswer::kNo
               : buttons == EQtMessageButtons::kOk  ? EQtMessageAnswer::kOk
                                                    : EQtMessageAnswer::kCancel;
    }
}

QStringList NameFiltersOf(std::string_view filter)
{
    QStringList parts = ToQString(filter).split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString name = parts[i];
        if (name.isEmpty())
            break; // "||" ends the list
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& pattern : patterns) {
            pattern = pattern.trimmed();
            if (pattern == QLatin1String("*.*"))
                pattern = QStringLiteral("*");
        }
        const QString joined = patterns.join(QLatin1Char(' '));
        // Qt reads the patterns from the last parentheses of the shown name.
        if (name.endsWith(QLatin1Char('(') + joined + QLatin1Char(')')))
            filters.append(name);
        else
            filters.append(name + QStringLiteral(" (") + joined + QLatin1Char(')'));
    }
    return filters;
}

std::optional<QString> MissingFolderWarning(const CQtFileDialogRequest& request, const QString& chosen)
{
    const QFileInfo info(chosen);
    if (!request.m_folderMustExist || info.absoluteDir().exists())
        return std::nullopt;
    return QStringLiteral("The folder %1 does not exist.").arg(QDir::toNativeSeparators(info.absolutePath()));
}

std::optional<QString> RunFileDialog(QWidget* owner, const CQtFileDialogRequest& request)
{
    CFileDialog dialog(owner, request.m_title, request);
    dialog.setAcceptMode(request.m_open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(request.m_open && request.m_mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    QFileDialog::Options options;
    if (!request.m_nativeDialog)
        options |= QFileDialog::DontUseNativeDialog;
    if (!request.m_confirmOverwrite)
        options |= QFileDialog::DontConfirmOverwrite;
    dialog.setOptions(options);
    dialog.SetFilters();
    // An open dialog adds the extension itself, and only where no file has
    // the name as typed (ResolveTypedFileName); Qt's would add it always,
    // in the letter case given.
    if (!request.m_defaultSuffix.isEmpty() && !request.m_open)
        dialog.setDefaultSuffix(request.m_defaultSuffix);
    if (!request.m_folder.isEmpty())
        dialog.setDirectory(request.m_folder);
    if (!request.m_fileName.isEmpty()) {
        const QFileInfo info(request.m_fileName);
        if (info.isAbsolute())
            dialog.setDirectory(info.absolutePath());
        dialog.selectFile(info.isAbsolute() ? info.fileName() : request.m_fileName);
    }
    for (;;) {
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        const QStringList chosen = dialog.selectedFiles();
        if (chosen.isEmpty())
            return std::nullopt;
        const CTypedFileName typed =
            ResolveTypedFileName(PathBytes(chosen.front()), PathBytes(request.m_defaultSuffix), request.m_open);
        // A native dialog returns a typed pattern as a name: apply it and
        // let the user choose again.
        if (typed.m_kind == CTypedFileName::EKind::kFilter) {
            dialog.ApplyPattern(PathText(typed.m_folder), PathText(typed.m_pattern));
            continue;
        }
        const QString path = PathText(typed.m_path);
        // Qt's dialog takes a typed name in a folder that does not exist;
        // say so and let the user choose again.
        if (const std::optional<QString> warning = MissingFolderWarning(request, path)) {
            QMessageBox::warning(&dialog, dialog.windowTitle(), *warning);
            continue;
        }
        return path;
    }
}
