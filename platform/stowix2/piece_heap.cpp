/*
 * Serves blocks from one reserved address range, reusing a free block of exactly the same size
 * before cutting a new one from the current piece. A header ahead of each block records its total
 * size, which release and the walk over an emptied piece both rely on. One mutex guards the lists
 * and counters; the private helpers expect it to be held already.
 */
#include "piece_heap.h"

#include "zub3/zub_big_mem.h"

namespace {

const size_t kPiece = ZUB_BIG_PIECE;

} // namespace

Cpiece_heap::Cpiece_heap(size_t reserve) : m_reserve(reserve)
{
    m_base = static_cast<char *>(ZubBigReserve(reserve));
    if (!m_base)
        return;
    m_pieces.resize(reserve / kPiece);
    m_free.assign((MAX_BLOCK + HEAD) / STEP + 1, nullptr);
}

Cpiece_heap::~Cpiece_heap()
{
    ZubBigRelease(m_base, m_reserve);
}

size_t Cpiece_heap::roundUp(size_t bytes)
{
    // Header and request are rounded up together, then the header is taken off: 5000 gives 5024 -
    // 16 = 5008.
    return (bytes + HEAD + STEP - 1) / STEP * STEP - HEAD;
}

char *Cpiece_heap::pieceStart(size_t piece) const
{
    return m_base + piece * kPiece;
}

size_t Cpiece_heap::pieceOf(const void *p) const
{
    return static_cast<size_t>(static_cast<const char *>(p) - m_base) / kPiece;
}

bool Cpiece_heap::owns(const void *p) const
{
    const char *c = static_cast<const char *>(p);
    return m_base && c >= m_base && c < m_base + m_reserve;
}

size_t Cpiece_heap::sizeOf(const void *block) const
{
    return *reinterpret_cast<const uint32_t *>(static_cast<const char *>(block) - HEAD) - HEAD;
}

size_t Cpiece_heap::piecesInUse() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_inUse;
}

void *Cpiece_heap::allocate(size_t bytes)
{
    if (!m_base || !fits(bytes))
        return nullptr;
    const size_t total = roundUp(bytes) + HEAD;
    std::lock_guard<std::mutex> hold(m_lock);
    char *head;
    if (Cfree *node = m_free[total / STEP]) {
        unlink(node, total);
        head = reinterpret_cast<char *>(node) - HEAD;
    } else {
        // SIZE_MAX means no piece has been taken yet. With totals of 4112 bytes, 510 blocks fill
        // 2097120 bytes, so the 511th needs another piece.
        if ((m_carving == SIZE_MAX || m_pieces[m_carving].used + total > kPiece) && !takePiece())
            return nullptr;
        Cpiece &piece = m_pieces[m_carving];
        head = pieceStart(m_carving) + piece.used;
        piece.used += static_cast<uint32_t>(total);
        *reinterpret_cast<uint32_t *>(head) = static_cast<uint32_t>(total);
    }
    ++m_pieces[pieceOf(head)].live;
    return head + HEAD;
}

void Cpiece_heap::release(void *block)
{
    const size_t total = sizeOf(block) + HEAD;
    std::lock_guard<std::mutex> hold(m_lock);
    // The list node lies in the block's own bytes, behind the header, so the recorded size
    // survives while the block is free.
    Cfree *node = static_cast<Cfree *>(block);
    Cfree *&first = m_free[total / STEP];
    node->prev = nullptr;
    node->next = first;
    if (first)
        first->prev = node;
    first = node;
    const size_t piece = pieceOf(block);
    // The carving piece stays even when empty, since new blocks are still cut from it; takePiece
    // gives it back on moving on.
    if (--m_pieces[piece].live == 0 && piece != m_carving)
        giveBack(piece);
}

void Cpiece_heap::unlink(Cfree *node, size_t total)
{
    if (node->prev)
        node->prev->next = node->next;
    else
        m_free[total / STEP] = node->next;
    if (node->next)
        node->next->prev = node->prev;
}

// The carving piece's unused end is left as it is: a piece holds a hundred
// and more blocks of a page, so little is lost.
bool Cpiece_heap::takePiece()
{
    size_t piece;
    if (!m_spare.empty()) {
        piece = m_spare.back();
        m_spare.pop_back();
    } else if (m_fresh < m_pieces.size() && ZubBigCommit(pieceStart(m_fresh))) {
        piece = m_fresh++;
    } else {
        return false;
    }
    const size_t left = m_carving;
    m_carving = piece;
    ++m_inUse;
    if (left != SIZE_MAX && m_pieces[left].live == 0)
        giveBack(left);
    return true;
}

// Every block of the piece is free, so each is in its list: out of there,
// and the memory back to the system.
void Cpiece_heap::giveBack(size_t piece)
{
    char *start = pieceStart(piece);
    for (size_t at = 0; at < m_pieces[piece].used;) {
        const size_t total = *reinterpret_cast<const uint32_t *>(start + at);
        // Unlinking must come before the decommit, because headers and list nodes lie in the
        // memory being given up.
        unlink(reinterpret_cast<Cfree *>(start + at + HEAD), total);
        at += total;
    }
    m_pieces[piece].used = 0;
    ZubBigDecommit(start);
    m_spare.push_back(piece);
    --m_inUse;
}
