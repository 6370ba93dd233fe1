// One command's worth of new table rows.
#pragma once

class Ccdr_model;

// While it lives, rows added to the model reach the view in one batch: one
// signal instead of one per row.
class Crow_batch {
public:
    explicit Crow_batch(Ccdr_model *model);
    ~Crow_batch();
    Crow_batch(const Crow_batch &) = delete;
    Crow_batch &operator=(const Crow_batch &) = delete;

private:
    Ccdr_model *m_model;
};
