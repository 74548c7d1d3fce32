#pragma once
#include "framework/core/Dialog.h"

// The About box, from dialog template 100.
class CAboutDialog : public CDialog
{
public:
    CAboutDialog();
};
