// Opening an archive named on the command line and reading its catalogue.
#include "archive/catalogue_scan.h"
#include "archive/error_report.h"
#include "archive/installer_buffers.h"
#include "kivpak/kivpak.h"
#include "platform/file_services.h"

void open_and_scan(const std::string& archive_host_path) {
    MessageArchive = archive_host_path;
    std::optional<std::string> dos = dos_path_of(archive_host_path);
    int16_t handle = dos ? dos_open(dos->c_str(), OpenReadOnly) : -1;
    if (handle < 0) report_error(2);
    ArchiveHandle = handle;
    scan_catalogue(ClosingRecord::Optional);
}

std::string member_name(uint16_t index) {
    std::string name(font_row(index) + RowNameColumn, RowDescriptionColumn - RowNameColumn);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}
