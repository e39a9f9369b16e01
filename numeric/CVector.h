#pragma once

#include "CMathObject.h"

// Dense vector of doubles: the right-hand sides and iterates of the solvers.
// Indices are checked; a bad one ends the process through SizeError().
class CVector : public CMathObject {
public:
    double* v = nullptr;
    int size = 0;

    explicit CVector(int n);
    CVector(const CVector& other);
    CVector& operator=(const CVector&) = delete;
    ~CVector() override;

    int Count() const { return size; }
    // Always reallocates, also to the current size; every element becomes 0.0.
    void Resize(int n);
    double Get(int i) const;
    // Value first, index second.
    void Set(double value, int i);
    void AddTo(double value, int i);
    void Swap(int i, int j);
    void CombineEntries(int pivot, int target, double factor);

    double Min() const;
    int IndexOfMin() const;
    double Max() const;
    int IndexOfMax() const;
    double SumAbs() const;
    double Dot(CVector other) const;

    void Print() override;
    void Read() override;

    double& operator[](int i) { return v[CheckedIndex(i)]; }
    double operator[](int i) const { return v[CheckedIndex(i)]; }

private:
    int CheckedIndex(int i) const;
    void CheckNotEmpty() const;
};
