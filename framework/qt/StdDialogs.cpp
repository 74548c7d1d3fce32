#include "framework/qt/StdDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include "framework/qt/QtText.h"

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
    if (!request.folderMustExist || info.absoluteDir().exists())
        return std::nullopt;
    return QStringLiteral("The folder %1 does not exist.").arg(QDir::toNativeSeparators(info.absolutePath()));
}

std::optional<QString> RunFileDialog(QWidget* owner, const CQtFileDialogRequest& request)
{
    QFileDialog dialog(owner, request.title);
    dialog.setAcceptMode(request.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(request.open && request.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    QFileDialog::Options options;
    if (!request.nativeDialog)
        options |= QFileDialog::DontUseNativeDialog;
    if (!request.confirmOverwrite)
        options |= QFileDialog::DontConfirmOverwrite;
    dialog.setOptions(options);
    const QStringList filters = NameFiltersOf(request.filter);
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    if (!request.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(request.defaultSuffix);
    if (!request.fileName.isEmpty()) {
        const QFileInfo info(request.fileName);
        if (info.isAbsolute())
            dialog.setDirectory(info.absolutePath());
        dialog.selectFile(info.isAbsolute() ? info.fileName() : request.fileName);
    }
    for (;;) {
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        const QStringList chosen = dialog.selectedFiles();
        if (chosen.isEmpty())
            return std::nullopt;
        // Qt's dialog takes a typed name in a folder that does not exist;
        // say so and let the user choose again.
        if (const std::optional<QString> warning = MissingFolderWarning(request, chosen.front())) {
            QMessageBox::warning(&dialog, dialog.windowTitle(), *warning);
            continue;
        }
        return chosen.front();
    }
}
