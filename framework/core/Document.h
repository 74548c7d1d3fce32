#pragma once
#include <string>
#include <vector>

#include "framework/core/CmdTarget.h"

class CArchive;
class CDocTemplate;
class CFrameWnd;
class CView;

// A document: its content, title, path, modified flag and views. Created
// and destroyed by its document template; New and Open reuse it.
//
// Save (ID_FILE_SAVE) and Save As (ID_FILE_SAVE_AS) are commands of this
// class. Saving goes through CFileWriter: normally the text goes to a new
// file in the target's folder, is flushed to the disk and renamed over the
// target; a file in a read-only folder, one with several hard links or one
// whose owner a new file could not keep is rewritten in place, its old
// contents kept in memory until the save is done. Either way the old file
// stays intact when anything fails.
class CDocument : public CCmdTarget
{
public:
    CDocument();
    ~CDocument() override;

    const std::string& GetTitle() const { return m_strTitle; }
    // Sets the title and renews the captions of the frames that show it.
    virtual void SetTitle(const std::string& title);
    const std::string& GetPathName() const { return m_strPathName; }
    // Sets the full path and, from its file name, the title.
    virtual void SetPathName(const std::string& path);
    void ClearPathName() { m_strPathName.clear(); }

    bool IsModified() const { return m_bModified; }
    virtual void SetModifiedFlag(bool modified = true);

    CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }
    const std::vector<CView*>& GetViews() const { return m_viewList; }
    CView* GetFirstView() const { return m_viewList.empty() ? nullptr : m_viewList.front(); }
    // Called by a view when it is attached to or detached from the document.
    void AddView(CView* view);
    void RemoveView(CView* view);

    // Calls OnUpdate(sender, hint, hintObject) of every view except sender,
    // then OnDocumentUpdate(sender, hint, hintObject) of each frame that
    // holds one of the views, once: the document tells what changed, and
    // each view and frame shows its part.
    void UpdateAllViews(CView* sender, long hint = 0, CObject* hintObject = nullptr);

    // Called by the template for New, at start-up among others, and to
    // reset the document after a load has damaged it. The default deletes
    // the contents, clears the path and the modified flag. Returns false to
    // abandon New; overrides call the base first and fail when it fails.
    virtual bool OnNewDocument();
    // Called by the template for Open after the save question. Opens the
    // file (on failure: the file-error message, document untouched),
    // deletes the contents and loads it through Serialize; a file of length
    // 0 is not passed to Serialize. Reports every failure itself. Returns
    // true on success; on failure IsModified() tells whether the contents
    // were already replaced (true: the template resets the document as by
    // New).
    virtual bool OnOpenDocument(const std::string& path);
    // Called by DoSave to write the document to path as described above,
    // keeping an existing file's permissions, owner and group and writing
    // through a symbolic link to its target. Reports every failure itself.
    // Returns true on success, after clearing the modified flag.
    virtual bool OnSaveDocument(const std::string& path);
    // Called when the document's frame closes (Exit, close box): destroys
    // its frames and views and then the document. Callers must not touch the
    // document afterwards.
    virtual void OnCloseDocument();
    // Called before New and before a load: empties the content. The default
    // tells every view to empty itself (CView::OnDeleteContents).
    virtual void DeleteContents();
    // Loads (ar.IsLoading()) or stores the content. Called by the open and
    // save steps with an archive on the chosen file. Failures throw the
    // framework's file and archive exceptions. The default does nothing.
    virtual void Serialize(CArchive& ar);

    // Called before the document's content is discarded (New, Open, Exit,
    // closing the window). For a modified document, asks "Save changes to
    // %1?" with Yes, No and Cancel; Yes saves. Returns true when it is fine
    // to go on: not modified, No, or Yes with a successful save.
    virtual bool SaveModified();
    // Called by the frame before it closes; the default asks SaveModified.
    virtual bool CanCloseFrame(CFrameWnd* frame);

    // Saves to path, or asks for a name with the Save As dialog when path is
    // empty. After a successful save under a new name the document takes
    // its path and title when replace is true. Returns false on failure or Cancel.
    virtual bool DoSave(const std::string& path, bool replace = true);
    // Save: to the document's path when it has one that exists and is
    // writable, otherwise as Save As. Returns true on success.
    bool DoFileSave();

    void OnFileSave();
    void OnFileSaveAs();

protected:
    const CMessageMap* GetMessageMap() const override;
    static const CMessageMap* GetThisMessageMap();

private:
    friend class CDocTemplate;
    std::string m_strTitle;
    std::string m_strPathName;
    bool m_bModified = false;
    CDocTemplate* m_pDocTemplate = nullptr;
    std::vector<CView*> m_viewList;
};
