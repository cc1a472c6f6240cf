#pragma once
// The root of the program's object classes: owned through a pointer and freed through it.

class TAdvObject;

class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = default;
    TObject& operator=(const TObject&) = default;
    virtual ~TObject() = default;

    // The object as a streamable one, nil when it is not: cheaper than a cast for each item of a
    // collection being written.
    virtual const TAdvObject* AsStreamable() const { return nullptr; }
};
