/*
 * Lays out dialogs from resource templates and places them on the screen. The template's font is
 * chosen first, its average character size gives the base units, and these scale the template's
 * rectangles to pixels for the box and its controls. Icon controls look up their image in the
 * resource set by id, and push buttons end the dialog with a result code. Placement is a separate
 * step that needs the finished size: it centres the dialog's expected outer frame and then pushes
 * it back inside the screen.
 */
#include "framework/qt/DialogBuilder.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <cmath>

#include "framework/core/Ids.h"
#include "framework/qt/QtText.h"

namespace
{

// "&&" shows one "&"; a lone "&" marks a mnemonic, which static text without
// a buddy does not show.
QString WithoutPrefix(std::string_view text)
{
    QString out;
    const QString in = ToQString(text);
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] == QLatin1Char('&')) {
            // A pair is taken as one unit by skipping its second character, so "Save && E&xit"
            // becomes "Save & Exit". A lone "&" is dropped, also at the very end of the text,
            // where the bounds check keeps from reading past it.
            if (i + 1 < in.size() && in[i + 1] == QLatin1Char('&')) {
                out += QLatin1Char('&');
                ++i;
            }
            continue;
        }
        out += in[i];
    }
    return out;
}

} // namespace

QFont DialogFont(const CDialogRes& dialog)
{
    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    // QFont refuses a point size of 0 or less, so such a template gets 8 points.
    font.setPointSize(dialog.m_pointSize > 0 ? dialog.m_pointSize : 8);
    return font;
}

QSizeF DialogBaseUnits(const QFont& font)
{
    const QFontMetricsF fm(font);
    const qreal average =
        fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52.0;
    // Both units are rounded to whole pixels before any scaling, so the box and its controls are
    // computed from the same integers.
    return {std::round(average), std::round(fm.height())};
}

QRect DialogUnitsToPixels(const QSizeF& baseUnits, int x, int y, int cx, int cy)
{
    // With a base width of 7, 10 units give 10 * 7 / 4 = 17.5, which lround takes to 18 pixels.
    // Position and size are rounded separately, so a right edge may differ by a pixel from the
    // rounded sum of the two.
    auto horizontal = [&](int du) { return static_cast<int>(std::lround(du * baseUnits.width() / 4.0)); };
    auto vertical = [&](int du) { return static_cast<int>(std::lround(du * baseUnits.height() / 8.0)); };
    return {horizontal(x), vertical(y), horizontal(cx), vertical(cy)};
}

QIcon IconFromRes(const CIconRes& res)
{
    QIcon icon;
    for (const CIconImageRes& image : res.m_images) {
        QPixmap pixmap;
        // An image that fails to decode is left out; if none decodes, the icon stays null.
        if (pixmap.loadFromData(image.m_png.data(), static_cast<uint>(image.m_png.size()), "PNG"))
            icon.addPixmap(pixmap);
    }
    return icon;
}

QIcon IconOf(const CResourceSet& resources, UINT iconId)
{
    for (const CIconRes& res : resources.m_icons)
        if (res.m_id == iconId)
            return IconFromRes(res);
    return {};
}

std::unique_ptr<QDialog> BuildDialog(const CDialogRes& dialog, const CResourceSet& resources, QWidget* owner)
{
    auto result = std::make_unique<QDialog>(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                                       Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    QDialog* box = result.get();
    box->setModal(true);
    box->setWindowTitle(ToQString(dialog.m_caption));
    // The same font is set on the box and measured for the units. The controls inherit it from the
    // box, so their text fits the rectangles scaled from it.
    const QFont font = DialogFont(dialog);
    box->setFont(font);
    const QSizeF units = DialogBaseUnits(font);
    box->setFixedSize(DialogUnitsToPixels(units, 0, 0, dialog.m_cx, dialog.m_cy).size());

    int index = 0;
    for (const CDialogItemRes& item : dialog.m_items) {
        const QRect rect = DialogUnitsToPixels(units, item.m_x, item.m_y, item.m_cx, item.m_cy);
        QWidget* control = nullptr;
        switch (item.m_kind) {
        case EDlgItemKind::kIcon: {
            auto* label = new QLabel(box);
            const QIcon icon = IconOf(resources, item.m_iconId);
            label->setPixmap(icon.pixmap(QSize(32, 32)));
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            control = label;
            break;
        }
        case EDlgItemKind::kStatic: {
            const QString text = (item.m_style & DS_NOPREFIX) ? ToQString(item.m_text) : WithoutPrefix(item.m_text);
            auto* label = new QLabel(text, box);
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            label->setWordWrap(true);
            control = label;
            break;
        }
        case EDlgItemKind::kPushButton: {
            auto* button = new QPushButton(ToQString(item.m_text), box);
            const bool isDefault = (item.m_style & DS_DEFPUSHBUTTON) != 0;
            // Qt turns auto-default on for push buttons inside a dialog. Left on, a focused button
            // would take over Enter from the template's default button.
            button->setAutoDefault(isDefault);
            button->setDefault(isDefault);
            button->setFocusPolicy((item.m_style & DS_TABSTOP) ? Qt::StrongFocus : Qt::NoFocus);
            const int id = static_cast<int>(item.m_id);
            QObject::connect(button, &QPushButton::clicked, box, [box, id]() {
                // OK and Cancel end with Qt's own codes, 1 for accepted and 0 for rejected, while
                // other buttons return their raw id.
                if (id == static_cast<int>(IDOK))
                    box->accept();
                else if (id == static_cast<int>(IDCANCEL))
                    box->reject();
                else
                    box->done(id);
            });
            if (isDefault)
                button->setFocus();
            control = button;
            break;
        }
        }
        control->setObjectName(QStringLiteral("dlgItem%1").arg(index++));
        control->setGeometry(rect);
    }
    return result;
}

void CentreOverOwner(QDialog* dialog, const QWidget* owner)
{
    const QWidget* window = owner ? owner->window() : nullptr;
    QRect area;
    QMargins frame;
    const QScreen* screen = nullptr;
    // A hidden owner counts as none: the dialog is then centred on the primary screen with zero
    // frame margins. With no screen either, it stays where it is.
    if (window && window->isVisible()) {
        area = window->frameGeometry();
        // Before it is shown the dialog knows no frame of its own; it gets
        // the same decorations as its owner.
        const QRect inner = window->geometry();
        // If the owner's client area starts 30 pixels below the top of its frame, the top margin
        // is 30; the other three sides are measured alike.
        frame = QMargins(inner.left() - area.left(), inner.top() - area.top(), area.right() - inner.right(),
                         area.bottom() - inner.bottom());
        screen = window->screen();
    } else if ((screen = QGuiApplication::primaryScreen()) != nullptr)
        area = screen->availableGeometry();
    else
        return;
    QRect outer = QRect(QPoint(0, 0), dialog->size()).marginsAdded(frame);
    outer.moveCenter(area.center());
    if (screen != nullptr)
        outer.moveTopLeft(KeptInside(outer, screen->availableGeometry()));
    // QWidget::move places a top-level window by its frame corner, not its client corner, so the
    // outer rectangle's top left is passed unchanged.
    dialog->move(outer.topLeft());
}

QPoint KeptInside(const QRect& outer, const QRect& available)
{
    // Right and bottom edges first, so that a box larger than the area keeps
    // its title bar and left edge on the screen.
    QPoint topLeft = outer.topLeft();
    // QRect::right() is left + width - 1, hence the + 1. On an area from 0 to 1919, a box 400 wide
    // at 1700 moves to 1920 - 400 = 1520. One 2000 wide would get -80, which the outer max lifts
    // to 0.
    topLeft.setX(std::max(available.left(), std::min(topLeft.x(), available.right() + 1 - outer.width())));
    topLeft.setY(std::max(available.top(), std::min(topLeft.y(), available.bottom() + 1 - outer.height())));
    return topLeft;
}
