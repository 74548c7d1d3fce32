#pragma once
#include <memory>
#include <string_view>

// A class the framework can create by name: its name and a factory. The
// document template creates the document, the frame and the view from these.
template <class Base>
struct CRuntimeClass
{
    std::string_view m_lpszClassName;
    std::unique_ptr<Base> (*m_pfnCreateObject)();

    std::unique_ptr<Base> CreateObject() const { return m_pfnCreateObject(); }
};

// The runtime class of T, created as a Base.
template <class T, class Base>
constexpr CRuntimeClass<Base> MakeRuntimeClass(std::string_view name)
{
    return {name, []() -> std::unique_ptr<Base> { return std::make_unique<T>(); }};
}
