#pragma once
#include <memory>
#include <string>

#include "framework/core/CmdTarget.h"
#include "framework/core/RuntimeClass.h"

class CDocument;
class CFrameWnd;
class CView;

// Binds a document class, a frame class and a view class under one
// resource id: the id of the frame's menu, accelerators and icon, and of the
// document string, whose newline-separated fields are: window title,
// document name, name for a New dialog, filter name, filter extension, file
// type id, file type name.
class CDocTemplate : public CCmdTarget
{
public:
    enum class EDocStringIndex {
        kWindowTitle,
        kDocName,
        kFileNewName,
        kFilterName,
        kFilterExt,
        kRegFileTypeId,
        kRegFileTypeName
    };

    CDocTemplate(UINT resourceId, const CRuntimeClass<CDocument>& docClass, const CRuntimeClass<CFrameWnd>& frameClass,
                 const CRuntimeClass<CView>& viewClass);
    ~CDocTemplate() override;

    UINT GetResourceId() const { return m_nIDResource; }
    // One field of the document string; empty when missing.
    std::string GetDocString(EDocStringIndex index) const;

    // New (path empty) or Open (path: a full path). Creates the document
    // and its frame the first time, and reuses them afterwards. The caller
    // has already asked to save a modified document. Reports failures
    // itself; returns the document or null on failure.
    virtual CDocument* OpenDocumentFile(const std::string& path, bool makeVisible = true) = 0;
    // Titles a new document: the document name field, or "Untitled".
    virtual void SetDefaultTitle(CDocument* doc);
    // The open document, if any.
    virtual CDocument* GetOpenDocument() const = 0;
    // Called by CDocument::OnCloseDocument: destroys the document's frame
    // and the document; they are deleted once control is back in the
    // message loop.
    virtual void CloseDocument(CDocument* doc) = 0;

protected:
    std::unique_ptr<CDocument> CreateNewDocument();
    std::unique_ptr<CFrameWnd> CreateNewFrame(CDocument* doc);

    UINT m_nIDResource;
    const CRuntimeClass<CDocument>& m_docClass;
    const CRuntimeClass<CFrameWnd>& m_frameClass;
    const CRuntimeClass<CView>& m_viewClass;
};

// A template for one document at a time, in one frame.
class CSingleDocTemplate : public CDocTemplate
{
public:
    using CDocTemplate::CDocTemplate;
    ~CSingleDocTemplate() override;

    // The first call creates document and frame ("Failed to create empty
    // document." when that fails) and makes the frame the application's
    // main window. Open loads with CDocument::OnOpenDocument; a failed load
    // leaves a document it did not touch as it was and resets a damaged one
    // as by New; a failed first Open destroys the new frame and document.
    CDocument* OpenDocumentFile(const std::string& path, bool makeVisible = true) override;
    CDocument* GetOpenDocument() const override { return m_doc.get(); }
    void CloseDocument(CDocument* doc) override;
    CFrameWnd* GetFrame() const { return m_frame.get(); }

private:
    std::unique_ptr<CDocument> m_doc;
    std::unique_ptr<CFrameWnd> m_frame;
};
