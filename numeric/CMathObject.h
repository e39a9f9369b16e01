#pragma once

// Common base of the numeric classes: console output and input of an object's elements.
class CMathObject {
public:
    constexpr CMathObject() = default;
    virtual ~CMathObject() = default;

    virtual void Print() {}
    virtual void Read() {}

protected:
    CMathObject(const CMathObject&) = default;
    CMathObject& operator=(const CMathObject&) = default;
};

// Writes "Size error !!!\n" to standard output and ends the process with status 1.
// Every size or index relation that the numeric core checks fails through here.
[[noreturn]] void SizeError();
