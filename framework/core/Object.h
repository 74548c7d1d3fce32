#pragma once

// Root of the framework's polymorphic objects; hint objects of
// CDocument::UpdateAllViews are passed as CObject pointers.
class CObject
{
public:
    CObject() = default;
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;
    virtual ~CObject() = default;
};
