#pragma once
#include <QDialog>

#include <memory>

#include "framework/core/Backend.h"

class QDialogButtonBox;
class QLabel;

// The dialog of CDialogService::RunForm: one widget per field in a form
// layout (a drop-down list, a check box, a number box, a line of text), the
// status line under them, and OK and Cancel. Each field's widget is named
// after its key, for tests.
class CFormDialog : public QDialog
{
public:
    CFormDialog(CFormRequest& request, QWidget* parent);
    // Copies the widgets' values into the request's fields.
    void StoreValues();

private:
    void Renew();
    std::vector<CFormField> CurrentValues() const;

    CFormRequest& m_request;
    std::vector<QWidget*> m_widgets;
    QLabel* m_status = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
};
