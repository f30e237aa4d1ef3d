#pragma once
// The framework's doubly linked list: {head, tail, count} over nodes of
// {data, next, previous}. The list owns its nodes, never the data; lists of
// owned pointers delete their elements themselves before removing them.
// Removing an element that is not in the list is a broken invariant.
#include <cstdint>

#include "PlatformServices.h"

template <class T>
class TList {
public:
    struct Node {
        T data;
        Node *next;
        Node *prev;
    };

    TList() : m_pHead(nullptr), m_pTail(nullptr), m_nCount(0) {}
    ~TList() { RemoveAll(); }
    TList(const TList &) = delete;
    TList &operator=(const TList &) = delete;

    Node *GetHead() const { return m_pHead; }
    Node *GetTail() const { return m_pTail; }
    int32_t GetCount() const { return m_nCount; }
    bool IsEmpty() const { return m_nCount == 0; }

    Node *AddHead(const T &data) { return InsertBefore(m_pHead, data); }
    Node *AddTail(const T &data) { return InsertAfter(m_pTail, data); }

    // Inserts before pos; a null pos appends at the tail.
    Node *InsertBefore(Node *pos, const T &data) {
        if (!pos) return InsertAfter(m_pTail, data);
        Node *n = new Node{data, pos, pos->prev};
        if (pos->prev)
            pos->prev->next = n;
        else
            m_pHead = n;
        pos->prev = n;
        ++m_nCount;
        return n;
    }

    // Inserts after pos; a null pos inserts at the head.
    Node *InsertAfter(Node *pos, const T &data) {
        Node *n = new Node{data, nullptr, pos};
        if (pos) {
            n->next = pos->next;
            if (pos->next)
                pos->next->prev = n;
            else
                m_pTail = n;
            pos->next = n;
        } else {
            n->next = m_pHead;
            if (m_pHead)
                m_pHead->prev = n;
            else
                m_pTail = n;
            m_pHead = n;
        }
        ++m_nCount;
        return n;
    }

    Node *Find(const T &data) const {
        for (Node *n = m_pHead; n; n = n->next)
            if (n->data == data) return n;
        return nullptr;
    }

    template <class Pred>
    Node *FindIf(Pred pred) const {
        for (Node *n = m_pHead; n; n = n->next)
            if (pred(n->data)) return n;
        return nullptr;
    }

    // Removes the first node holding data; a missing element stops the
    // program ("pCurr").
    void Remove(const T &data) { RemoveAt(Find(data), 317); }

    // The same check made by the list's other unlinking entry (moving an
    // element from one list to another).
    void Unlink(const T &data) { RemoveAt(Find(data), 355); }

    // Removes a node of this list; null stops the program like Remove.
    void RemoveNode(Node *node) { RemoveAt(node, 317); }

    // Removes and answers the head's data; the list must not be empty.
    T PopHead() {
        T data = m_pHead ? m_pHead->data : T();
        RemoveAt(m_pHead, 317);
        return data;
    }

    void RemoveAll() {
        Node *n = m_pHead;
        while (n) {
            Node *next = n->next;
            delete n;
            n = next;
        }
        m_pHead = m_pTail = nullptr;
        m_nCount = 0;
    }

private:
    void RemoveAt(Node *pCurr, int line) {
        if (!pCurr) {
            ShowAssertion(kAssertListRemoval, "pCurr", "TList", line);
            return;
        }
        if (pCurr->prev)
            pCurr->prev->next = pCurr->next;
        else
            m_pHead = pCurr->next;
        if (pCurr->next)
            pCurr->next->prev = pCurr->prev;
        else
            m_pTail = pCurr->prev;
        delete pCurr;
        --m_nCount;
    }
    Node *m_pHead;
    Node *m_pTail;
    int32_t m_nCount;
};
