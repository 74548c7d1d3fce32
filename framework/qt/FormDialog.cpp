/*
 * Builds a form from a request and keeps its status line and OK button in step with what the user
 * enters. The constructor makes one widget per field, in field order, and the widgets' change
 * signals lead to Renew. Renew gathers the current values into a copy of the fields and asks the
 * request's callback for a text and a verdict. The request's own fields change only when
 * StoreValues is called, so neither OK nor Cancel writes to them here.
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

// The request is held by reference and must outlive the dialog.
CFormDialog::CFormDialog(CFormRequest& request, QWidget* parent) : QDialog(parent), m_request(request)
{
    setWindowTitle(ToQString(request.m_title));
    auto* outer = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    outer->addLayout(form);
    for (const CFormField& field : request.m_fields) {
        QWidget* widget = nullptr;
        switch (field.m_kind) {
        case CFormField::EKind::kChoice: {
            auto* box = new QComboBox(this);
            for (const std::string& choice : field.m_choices)
                box->addItem(ToQString(choice));
            box->setCurrentIndex(field.m_number);
            // Connected only after the items and the initial index are set, as the other kinds do
            // with their values. A signal during construction would run Renew while the status
            // label and buttons are still null and the widget list is incomplete.
            connect(box, &QComboBox::currentIndexChanged, this, [this]() { Renew(); });
            widget = box;
            break;
        }
        case CFormField::EKind::kCheck: {
            auto* box = new QCheckBox(ToQString(field.m_label), this);
            box->setChecked(field.m_number != 0);
            connect(box, &QCheckBox::toggled, this, [this]() { Renew(); });
            widget = box;
            break;
        }
        case CFormField::EKind::kNumber: {
            auto* box = new QSpinBox(this);
            // The range must come before the value: a new spin box accepts 0 to 99, so a value of
            // 500 set first would be cut to 99.
            box->setRange(field.m_minimum, field.m_maximum);
            box->setValue(field.m_number);
            connect(box, &QSpinBox::valueChanged, this, [this]() { Renew(); });
            widget = box;
            break;
        }
        case CFormField::EKind::kText: {
            auto* line = new QLineEdit(ToQString(field.m_text), this);
            connect(line, &QLineEdit::textChanged, this, [this]() { Renew(); });
            widget = line;
            break;
        }
        }
        widget->setObjectName(ToQString(field.m_key));
        // A check box already shows the label as its own text, so its row label stays empty.
        if (field.m_kind == CFormField::EKind::kCheck)
            form->addRow(QString(), widget);
        else
            form->addRow(ToQString(field.m_label), widget);
        // The position in this list is the link back to the field: CurrentValues pairs widget i
        // with field i.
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
    // Sets the first status text and the OK state before the user has touched anything.
    Renew();
}

std::vector<CFormField> CFormDialog::CurrentValues() const
{
    // Starting from a copy keeps keys, labels and limits, and only the value member of each kind
    // is overwritten. The casts below rest on the kinds and the number of fields being the same as
    // at construction.
    std::vector<CFormField> fields = m_request.m_fields;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        QWidget* widget = m_widgets[i];
        switch (fields[i].m_kind) {
        case CFormField::EKind::kChoice:
            // The index is -1 when nothing is selected, for instance with an empty list of
            // choices.
            fields[i].m_number = static_cast<QComboBox*>(widget)->currentIndex();
            break;
        case CFormField::EKind::kCheck:
            fields[i].m_number = static_cast<QCheckBox*>(widget)->isChecked() ? 1 : 0;
            break;
        case CFormField::EKind::kNumber:
            fields[i].m_number = static_cast<QSpinBox*>(widget)->value();
            break;
        case CFormField::EKind::kText:
            fields[i].m_text = FromQString(static_cast<QLineEdit*>(widget)->text());
            break;
        }
    }
    return fields;
}

void CFormDialog::StoreValues()
{
    m_request.m_fields = CurrentValues();
}

void CFormDialog::Renew()
{
    // Without a callback the status line stays empty and OK stays enabled.
    if (!m_request.m_describe)
        return;
    const CFormStatus status = m_request.m_describe(CurrentValues());
    m_status->setText(ToQString(status.m_text));
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(status.m_valid);
}
