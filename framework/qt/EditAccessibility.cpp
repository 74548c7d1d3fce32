#include "framework/qt/EditAccessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include <algorithm>
#include <vector>

#include "framework/qt/ScintillaEdit.h"

namespace
{
std::vector<CScintillaEdit*>& Followers()
{
    static std::vector<CScintillaEdit*> edits;
    return edits;
}

// As the activation observers last heard it.
bool s_active = false;

// Consulted before QScintilla's factory: the edit control's class has no
// meta-object of its own, so its first name asked for is QsciScintilla's.
QAccessibleInterface* PlainInterface(const QString& key, QObject* object)
{
    if (s_active || key != QLatin1String("QsciScintilla"))
        return nullptr;
    const std::vector<CScintillaEdit*>& edits = Followers();
    const auto it = std::find(edits.begin(), edits.end(), object);
    return it != edits.end() ? new QAccessibleWidget(*it, QAccessible::EditableText) : nullptr;
}

// Gives the control the interface and the reports that go with the state:
// QScintilla's (which has the text) while on, the plain one while off.
void Renew(CScintillaEdit* edit, bool active)
{
    edit->SetTextReports(active);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(edit);
    if (iface != nullptr && (iface->textInterface() != nullptr) != active)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}

class CActivation : public QAccessible::ActivationObserver
{
public:
    void accessibilityActiveChanged(bool active) override
    {
        s_active = active;
        for (CScintillaEdit* edit : Followers())
            Renew(edit, active);
    }
};

CActivation& Activation()
{
    static CActivation observer;
    return observer;
}
} // namespace

void FollowAccessibility(CScintillaEdit* edit)
{
    static const bool installed = [] {
        QAccessible::installFactory(PlainInterface);
        return true;
    }();
    (void)installed;
    if (Followers().empty()) {
        s_active = QAccessible::isActive();
        QAccessible::installActivationObserver(&Activation());
    }
    Followers().push_back(edit);
    Renew(edit, s_active);
}

void StopFollowingAccessibility(CScintillaEdit* edit)
{
    std::erase(Followers(), edit);
    if (Followers().empty())
        QAccessible::removeActivationObserver(&Activation());
}
