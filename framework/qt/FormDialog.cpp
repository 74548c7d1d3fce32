/*
 * Builds a form from a request's list of fields and keeps its status text and OK button in step
 * with the input. An edit signal runs Renew, which gathers the widgets' values into a copy of the
 * fields and passes it to the request's describe callback. StoreValues writes such a copy back
 * into the request. Fields and widgets are paired by index, so the list must keep its length,
 * order and kinds while the dialog is in use.
 */
#include "framework/qt/FormDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "framework/qt/QtText.h"

CFormDialog::CFormDialog(CFormRequest& request, QWidget* parent) : QDialog(parent), m_request(request)
{
    setWindowTitle(ToQString(request.title));
    auto* outer = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    outer->addLayout(form);
    for (const CFormField& field : request.fields) {
        QWidget* widget = nullptr;
        switch (field.kind) {
        case CFormField::EKind::kChoice: {
            auto* box = new QComboBox(this);
            for (const std::string& choice : field.choices)
                box->addItem(ToQString(choice));
            box->setCurrentIndex(field.number);
            // Connected only after the initial value is set, here and for the other kinds: Renew
            // uses m_status and m_buttons, which do not exist yet.
            connect(box, &QComboBox::currentIndexChanged, this, [this]() { Renew(); });
            widget = box;
            break;
        }
        case CFormField::EKind::kCheck: {
            auto* box = new QCheckBox(ToQString(field.label), this);
            box->setChecked(field.number != 0);
            connect(box, &QCheckBox::toggled, this, [this]() { Renew(); });
            widget = box;
            break;
        }
        case CFormField::EKind::kNumber: {
            auto* box = new QSpinBox(this);
            // The range must come before the value, because setValue clamps to the current range:
            // under the default of 0 to 99, 500 would become 99.
            box->setRange(field.minimum, field.maximum);
            box->setValue(field.number);
            connect(box, &QSpinBox::valueChanged, this, [this]() { Renew(); });
            widget = box;
            break;
        }
        case CFormField::EKind::kText: {
            auto* line = new QLineEdit(ToQString(field.text), this);
            connect(line, &QLineEdit::textChanged, this, [this]() { Renew(); });
            widget = line;
            break;
        }
        }
        widget->setObjectName(ToQString(field.key));
        // A check box shows its label itself, so its row label stays empty.
        if (field.kind == CFormField::EKind::kCheck)
            form->addRow(QString(), widget);
        else
            form->addRow(ToQString(field.label), widget);
        m_widgets.push_back(widget);
    }
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("formStatus"));
    m_status->setWordWrap(true);
    m_status->setTextFormat(Qt::PlainText);
    outer->addWidget(m_status);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    outer->addWidget(m_buttons);
    // Sets the status and the OK button for the initial values, before any edit.
    Renew();
}

std::vector<CFormField> CFormDialog::CurrentValues() const
{
    // Starting from a copy keeps keys, labels, choices and limits; only number or text is
    // replaced.
    std::vector<CFormField> fields = m_request.fields;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        QWidget* widget = m_widgets[i];
        switch (fields[i].kind) {
        case CFormField::EKind::kChoice:
            // The cast relies on the constructor having chosen the widget type by the same kind. A
            // box with no selection gives -1.
            fields[i].number = static_cast<QComboBox*>(widget)->currentIndex();
            break;
        case CFormField::EKind::kCheck:
            fields[i].number = static_cast<QCheckBox*>(widget)->isChecked() ? 1 : 0;
            break;
        case CFormField::EKind::kNumber:
            fields[i].number = static_cast<QSpinBox*>(widget)->value();
            break;
        case CFormField::EKind::kText:
            fields[i].text = FromQString(static_cast<QLineEdit*>(widget)->text());
            break;
        }
    }
    return fields;
}

void CFormDialog::StoreValues()
{
    m_request.fields = CurrentValues();
}

void CFormDialog::Renew()
{
    // Without a callback the status stays empty and OK stays enabled.
    if (!m_request.describe)
        return;
    const CFormStatus status = m_request.describe(CurrentValues());
    m_status->setText(ToQString(status.text));
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(status.valid);
}
