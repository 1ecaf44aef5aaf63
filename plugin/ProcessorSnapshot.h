#pragma once

// Everything undo, redo and the A/B slots restore. Its contents arrive with undo and A/B; the
// processor already holds its stacks and slots in their final places.
struct ProcessorSnapshot
{
};
