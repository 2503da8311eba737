#include "DocumentOnDisk.h"

#include "BVStore.h"
#include "Files.h"

DocumentOnDisk::DocumentOnDisk(const std::string& name, const FiveYearDocumentOptions& options)
    : scratch(name), document(makeFiveYearDocument(options)), bytes(dumpJson(document))
{
    reset();
}

void DocumentOnDisk::reset() const
{
    writeFileAtomically(BVStore::syncFilePath(), bytes);
}
