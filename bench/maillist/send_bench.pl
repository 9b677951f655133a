#!/usr/bin/perl
# Times a send to the whole list of the generated mailing list script,
# through the same lighttpd bench the tests use:
#
#   perl bench/maillist/send_bench.pl [SUBSCRIBERS] [TARGET] [MEMORY]
#                    (default 10000 subscribers, 400 per second, 30 MB)
#
# The list is filled with SUBSCRIBERS lines in the script's subscriber
# format, the admin password is chosen the way an owner does, and the
# admin form starts a send. The mails go to record-mail (the C stand-in for
# sendmail beside this file, built here with cc), which costs well under a
# millisecond a mail, so the figure is the script's own work: the detached
# sender, one mail program run and two progress records per mail. The
# clock runs from the admin's press to the job marked done. Every address
# must be in the spool exactly once. The sender's peak resident memory is
# read from /proc while it runs. The last lines read
#
#   list send to N subscribers: X messages per second, target >= T, met|missed
#   list send to N subscribers, the sender's peak memory: X MB, target <= M MB, met|missed
#
# Needs a build with perl-qorver-compile (PQ_BUILD_DIR or build-tests/ in the
# checkout), lighttpd and cc.
use strict;
use warnings;
use FindBin ();
use lib "$FindBin::Bin/../../t/lib";
use PQBench;
use Time::HiRes ();

my $count  = $ARGV[0] || 10_000;
my $target = $ARGV[1] || 400;
my $memory = $ARGV[2] || 30;
die "no build with perl-qorver-compile found (set PQ_BUILD_DIR)\n" if !PQBench::find_build();

my $bench    = PQBench->start;
my $recorder = $bench->root . '/record-mail';
my $cc = PQBench::capture( '/usr/bin/cc', '-O2', '-o', $recorder, "$FindBin::Bin/record-mail.c" );
die "record-mail.c does not build: $cc\n" if !-x $recorder;

my $url  = $bench->install( 'maillist', set => { SendmailPath => $recorder } );
my $dir  = $bench->data_dir('maillist');
my $now  = time;
my @list = map { sprintf 'b%06d@example.org', $_ } 1 .. $count;
my $n    = 0;
PQBench::write_file( "$dir/subscribers.txt",
    join q{}, map { sprintf "%s\t%032x\t%d\tconfirmed\n", $_, ++$n, $now } @list );

my $cookie = PQBench::cookie_of( $bench->choose_admin_password( 'maillist', 'bench admin pass' ) );
die "the admin password could not be chosen\n" if !$cookie;
my ($form)
    = $bench->get( "$url?admin=1", Cookie => $cookie )->{content}
    =~ m{(<form\b(?:(?!</form>).)*name="action" value="send".*?</form>)}s;
die "no send form on the admin page\n" if !$form;

my $start = Time::HiRes::time();
my $res   = $bench->request(
    'POST', $url,
    {   headers => { Cookie => $cookie, 'Content-Type' => 'application/x-www-form-urlencoded' },
        content => HTTP::Tiny->www_form_urlencode(
            {   action   => 'send',
                pq_admin => PQBench::form_value( $form, 'pq_admin' ),
                subject  => 'Bench',
                message  => "One message to the whole list.\n"
            }
        )
    }
);
die "the send did not start (status $res->{status})\n" if $res->{status} != 303;
my $answered = Time::HiRes::time() - $start;
my $deadline = $start + 1800;

# The sender's peak memory (VmHWM), read while it runs.
my $peak_kb = 0;
while ( PQBench::slurp("$dir/send-job.txt") !~ /^state\tdone$/m ) {
    die "the send did not finish within 1800 s\n" if Time::HiRes::time() > $deadline;
    my ($pid) = ( -f "$dir/send.pid" ? PQBench::slurp("$dir/send.pid") : q{} ) =~ /\A(\d+)/;
    if ( $pid && open my $status, '<', "/proc/$pid/status" ) {
        my ($kb) = do { local $/ = undef; <$status> }
            =~ /^VmHWM:\s*(\d+) kB/m;
        $peak_kb = $kb if $kb && $kb > $peak_kb;
    }
    Time::HiRes::sleep(0.05);
}
my $seconds = Time::HiRes::time() - $start;

my %times;
my $spool = PQBench::slurp( $bench->{spool} . '/mail.spool' );
$times{$1}++ while $spool =~ /^To: (\S+)$/mg;
my $twice   = grep { $times{$_} > 1 } keys %times;
my $missing = grep { !$times{$_} } @list;
printf "admin request answered in %.2f s; %d mails in %.1f s; %d twice, %d missed\n", $answered,
    $count, $seconds, $twice, $missing;
die "the send mailed someone twice or missed someone\n" if $twice || $missing;
my $rate = $count / $seconds;
printf "list send to %d subscribers: %.0f messages per second, target >= %d, %s\n", $count, $rate,
    $target, $rate >= $target ? 'met' : 'missed';
my $mb = $peak_kb / 1024;
printf "list send to %d subscribers, the sender's peak memory: %.1f MB, target <= %d MB, %s\n",
    $count, $mb, $memory, $peak_kb && $mb <= $memory ? 'met' : 'missed';
